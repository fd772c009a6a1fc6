// Remote control and the screen together: a graph a SCPI client made shows in the browser with
// the readout SCPI answers, and a setting a click made is what SCPI reads back.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { scpiConfig, scpiClient, withApp, waitFor, screenshot } = require("./qev_harness.js");
const { shownTexts, clickText, openMenu } = require("./graph_page.js");

// The status lines of ADC A's readout block as shown now, joined.
async function adcAReadout(page) {
  const lines = (await shownTexts(page)).map((t) => t.text);
  const at = lines.findIndex((l) => l.startsWith("ADC A  "));
  if (at < 0)
    return null;
  const sfdr = lines.find((l) => l.startsWith("SFDR "));
  return sfdr ? lines[at] + "  " + sfdr : null;
}

test("a graph SCPI made shows in the browser with the figures SCPI reads; SCPI reads a click's setting", async () => {
  const config = await scpiConfig();
  try {
    await withApp(async (app, page) => {
      const q = await scpiClient(config.port);
      try {
        assert.match(await q.query("*IDN?"), /^Qev,RFSoC4x2,/);
        q.write("SOUR2:FREQ 1 GHZ;:SOUR2:POW -6;:OUTP2 ON");
        q.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A';:GRAP1:READ METR;:GRAP1:AVER LARG");
        q.write("GRAP:SHOW;:ABOR;:INIT");
        assert.strictEqual(await q.query("*OPC?"), "1");

        // The stopped graph's status lines, as a user reads them, against SCPI's numbers: the
        // screen shows the last result once a frame has drawn it.
        const figures = (await q.query("GRAP1:TRAC1:FUND:FREQ?;:GRAP1:TRAC1:FUND:LEV?;:GRAP1:TRAC1:SNR?;" +
          ":GRAP1:TRAC1:SIN?;:GRAP1:TRAC1:ENOB?;:GRAP1:TRAC1:SFDR?;:GRAP1:TRAC1:NSD?")).split(";").map(Number);
        const [mhz, level, snr, sinad, enob, sfdr, nsd] = figures;
        const expected = "ADC A  " + (mhz / 1e6).toFixed(3) + " MHz  " + level.toFixed(2) + " dBFS  SNR " +
          snr.toFixed(2) + " dB  SINAD " + sinad.toFixed(2) + " dB  ENOB " + enob.toFixed(2) + " bits  SFDR " +
          sfdr.toFixed(2) + " dBc";
        let text = null;
        try {
          await waitFor(async () => (text = await adcAReadout(page)) !== null && text.startsWith(expected),
            60000, "ADC A's readout");
        } catch (e) {
          e.message += "\nshown: " + text + "\nSCPI:  " + expected;
          throw e;
        }
        assert.ok(text.includes("NSD " + nsd.toFixed(2) + " dBFS/Hz"), text);
        assert.ok(Math.abs(level - -16) < 0.2, "the tone's level " + level);
        await screenshot(page, "remote_control_graph.png");

        // A click in the browser's Trigger Source menu, read back by SCPI.
        await openMenu(page);
        await clickText(page, "Trigger Source");
        await clickText(page, "ADC C");
        await waitFor(async () => (await q.query("TRIG:SOUR?")) === '"ADC C"', 30000, "the trigger source");
        assert.strictEqual(await q.query("SYST:ERR?"), '0,"No error"');
      } finally {
        q.close();
      }
    }, { config: config.file, viewport: { width: 1920, height: 1080 }, failureShot: "remote_control_failure.png" });
  } finally {
    config.remove();
  }
});
