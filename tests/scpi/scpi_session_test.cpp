/*
 * Drives a session directly, with no socket in between: a test hands it a program message, polls
 * it while it is busy, then checks the reply, the queued error codes and the state of a test
 * instrument. Most checks are rows of a table that one helper runs, putting the instrument, status
 * and header path back between rows. Tests about timing call execute and poll by hand, because
 * they must look at the state between passes. State carries over from one message to the next
 * inside a test, so the order of the calls there matters, but each test gets a fresh fixture. The
 * last test needs no session and checks the command table alone.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

#include "scpi/scpi_session.h"
#include "tests/scpi/test_instrument.h"

namespace {

class scpi_session_test : public ::testing::Test
{
 public:
  scpi_table table;
  test_instrument instrument;
  // Declared after the table and the instrument because it is built from both; members are
  // constructed in this order and destroyed in reverse.
  scpi_session session{table, &instrument};

  // The commands are added once the session already exists, so the session has to see later
  // additions to the table it was given.
  scpi_session_test() { add_test_commands(table); }

  // Runs a message to its end (pending handlers polled) and takes its reply.
  std::string run(const std::string& message)
  {
    // The size is passed explicitly so that a message may contain NUL bytes.
    session.execute(message.data(), message.size());
    for (int i = 0; i < 1000 && session.busy(); i++)
      session.poll();
    // The loop above gives up after 1000 polls, so a handler that never finishes fails here
    // instead of hanging the test. EXPECT is used because gtest's ASSERT macros can't return from
    // a function that yields a string.
    EXPECT_FALSE(session.busy()) << message;
    // Taking the reply here matters: one left unread makes the next message that writes a reply
    // raise -410.
    return session.read();
  }

  // Drains the queue through next_error and returns the codes in the order they come out. The
  // queue is empty afterwards, so a second call reports only errors added since.
  std::vector<int> errors()
  {
    std::vector<int> codes;
    while (session.status.error_count > 0)
      codes.push_back(session.status.next_error().code);
    return codes;
  }
};

// One table row. The message is a C string and would end at a NUL, so messages with binary bytes
// are run outside the tables. An empty errors list is itself a check: the row must leave nothing
// queued.
struct message_case
{
  const char* message;
  const char* reply;  // without its LF; "" for none
  std::vector<int> errors;
};

void run_cases(scpi_session_test& t, const std::vector<message_case>& cases)
{
  for (const message_case& c : cases)
  {
    // Assigned in place, so the pointer the session holds stays valid while the row starts from
    // the instrument's defaults.
    t.instrument = test_instrument();
    // Reads the first character, so reply must not be null. The LF is expected only when there is
    // a reply: "0" becomes "0\n", while a row without a reply expects no bytes at all.
    std::string expected = c.reply[0] ? std::string(c.reply) + "\n" : "";
    EXPECT_EQ(t.run(c.message), expected) << c.message;
    EXPECT_EQ(t.errors(), c.errors) << c.message;
    t.session.status.clear();
    // With the path emptied, a row's first header does not depend on where the row before ended.
    t.session.path_count = 0;
  }
}

// After "FREQ:STAR 1 GHZ" the header STAR? is looked up beside STAR, and a leading colon goes back
// to the root. "FORM ASC;FORM?" fails because the optional DATA node counts, which leaves the path
// below FORMat. A left-out suffix means 1: with SOUR2 at -20, both SOUR1:POW? and POW? still
// answer -10.
TEST_F(scpi_session_test, headers_take_short_and_long_forms_in_any_case_and_follow_the_path)
{
  run_cases(*this,
            {
                {"FREQ:STAR 1 GHZ;STAR?", "1000000000", {}},
                {"SENS:FREQ:STAR 1.5GHZ;:FREQ:STAR?", "1500000000", {}},
                {":SENSE:FREQUENCY:START 2.5 MHZ;:SENS:FREQ:STAR?", "2500000", {}},
                {"freq:star 100 khz;Star?", "100000", {}},
                {"FREQU:STAR 1", "", {-113}},
                {"FREQ:STA 1", "", {-113}},
                {"FREQ:STAR 1 GHZ;STOP 3 GHZ;:FREQ:STAR?;STOP?", "1000000000;3000000000", {}},
                // A common command leaves the path where it was.
                {"FREQ:STAR 1;STAR?;*IDN?;STOP?", "1;Qev,Test,0,1.0;2000000000", {}},
                // The path stays below SENSe:FREQuency: POWer is not found there.
                {"FREQ:STAR 1;POW -3", "", {-113}},
                {"FREQ:STAR 1;:POW -3;:POW?", "-3", {}},
                {"FORM ASC;FORM?", "", {-113}},
                // Optional nodes count as present: the path after POW is
                // SOURce:POWer:LEVel:IMMediate.
                {"POW -3;AMPL?", "-3", {}},
                {"SOUR2:POW:LEV:IMM:AMPL -20;:SOUR2:POW?;:SOUR1:POW?;:POW?", "-20;-10;-10", {}},
                {"SYST:ERR:COUN?;NEXT?", "0;0,\"No error\"", {}},
                {"*idn?", "Qev,Test,0,1.0", {}},
                {"", "", {}},
                {"  \t ", "", {}},
                {"FREQ:STAR 1;", "", {}},
            });
}

// M depends on the unit: 1 MS is 0.001 s, while MHZ and MAHZ both mean 1e6 Hz. The first three
// *ESE rows write 36 in other bases (0x24 = 2*16+4, binary 100100 = 32+4, octal 44 = 4*8+4), and
// 35.6 gives 36 because it is rounded, not cut. A wrong unit is -131, a unit on a plain number
// -138 and an overlong unit -134. The DEF row sets 7 first, so that the return to the default
// shows.
TEST_F(scpi_session_test, numbers_take_units_multipliers_and_min_max_def)
{
  run_cases(*this, {
                       {"FREQ:STAR 1.2 GHZ;STAR?", "1200000000", {}},
                       {"FREQ:STAR 1 MAHZ;STAR?", "1000000", {}},
                       {"FREQ:STAR 5E3 KHZ;STAR?", "5000000", {}},
                       {"FREQ:STAR .5 KHZ;STAR?", "500", {}},
                       {"FREQ:STAR +1E+3;STAR?", "1000", {}},
                       {"FREQ:STAR 1e-3 GHZ;STAR?", "1000000", {}},
                       {"FREQ:STAR 2.5 hz;STAR?", "2.5", {}},
                       {"FREQ:STAR 1 MS", "", {-131}},
                       {"FREQ:STAR 1 DB", "", {-131}},
                       {"FREQ:STAR 1 K", "", {-131}},
                       {"TRIG:DEL 5 NS;DEL?", "5e-09", {}},
                       {"TRIG:DEL 1 MS;DEL?", "0.001", {}},
                       {"TRIG:DEL 3 US;DEL?", "3e-06", {}},
                       {"TRIG:DEL 2 PS;DEL?", "2e-12", {}},
                       {"TRIG:SEQ:DEL 0.1 S;:TRIG:DEL?", "0.1", {}},
                       {"TRIG:DEL 0.30000000000000004;DEL?", "0.30000000000000004", {}},
                       {"POW -3 DBFS;:POW?", "-3", {}},
                       {"POW -3 DB", "", {-131}},
                       {"POW -3 MDBFS", "", {-131}},
                       {"FREQ:STAR 11 GHZ", "", {-222}},
                       {"FREQ:STAR -1", "", {-222}},
                       {"FREQ:STAR MAX;STAR?", "10000000000", {}},
                       {"FREQ:STAR MIN;STAR?", "0", {}},
                       {"FREQ:STAR 7;STAR DEF;STAR?", "1000000000", {}},
                       {"FREQ:STAR maximum;STAR?", "10000000000", {}},
                       {"FREQ:STAR ON", "", {-104}},
                       {"FREQ:STAR 'x'", "", {-104}},
                       {"FREQ:STAR #15abcde", "", {-104}},
                       {"*ESE #H24;*ESE?", "36", {}},
                       {"*ESE #B100100;*ESE?", "36", {}},
                       {"*ESE #q44;*ESE?", "36", {}},
                       {"*ESE 35.6;*ESE?", "36", {}},
                       {"*ESE 256", "", {-222}},
                       {"*ESE 1 V", "", {-138}},
                       {"FREQ:STAR 1e99999", "", {-123}},
                       {"FREQ:STAR 1e400", "", {-123}},
                       {"FREQ:STAR 1e123456", "", {-123}},
                       {"FREQ:STAR -", "", {-121}},
                       {"FREQ:STAR 1.5.3", "", {-103}},
                       {"FREQ:STAR 1 2", "", {-103}},
                       {"FREQ:STAR 1 GIGAHERTZHZHZ", "", {-134}},
                   });
}

// A MARK? reply is the CALC suffix, the MARK suffix and the state, so "8,4,1" shows that MARKER04
// is read as 4 and that the number 2 counts as on. Suffixes 8 and 4 are the highest taken here; 9,
// 5 and 0 give -114, but a suffix on a node that has none, as in FREQ2, gives -113. Mnemonics must
// be the exact short or long form: ASC and ascii pass, ASCI does not.
TEST_F(scpi_session_test, suffixes_booleans_and_mnemonics)
{
  run_cases(*this, {
                       {"CALC2:MARK3 ON;STAT?", "2,3,1", {}},
                       {"CALC:MARK?", "1,1,0", {}},
                       {"CALC2:MARK3:STAT 1;STAT?", "2,3,1", {}},
                       {"CALC2:MARK3 ON;STAT OFF;:CALC2:MARK3?", "2,3,0", {}},
                       {"CALCULATE8:MARKER04 2;:calc8:mark4?", "8,4,1", {}},
                       {"CALC9:MARK1 ON", "", {-114}},
                       {"CALC1:MARK5 ON", "", {-114}},
                       {"CALC0:MARK1?", "", {-114}},
                       {"CALC1:MARK1234567890 ON", "", {-114}},
                       {"FREQ2:STAR 1", "", {-113}},
                       {"SOUR3:POW -1", "", {-114}},
                       {"CALC:MARK OFFF", "", {-224}},
                       {"CALC:MARK 'ON'", "", {-104}},
                       {"FORM REAL,64;:FORM?", "REAL,64", {}},
                       {"FORM ASC;:FORM?", "ASC", {}},
                       {"FORM:DATA real,32;DATA?", "REAL,32", {}},
                       {"FORM ascii;:form:data?", "ASC", {}},
                       {"FORM REAL,48", "", {-224}},
                       {"FORM BIN", "", {-224}},
                       {"FORM ASCI", "", {-224}},
                       {"FORM REAL,32 V", "", {-138}},
                       {"FORM 1", "", {-104}},
                       {"TEST:WHIC? TRACE2", "TRAC2", {}},
                       {"TEST:WHIC? trac", "TRAC1", {}},
                       {"TEST:WHIC? MARKER4", "MARK4", {}},
                       {"TEST:WHIC? TRA2", "", {-224}},
                       {"TEST:WHIC? ABCDEFGHIJKLM", "", {-144}},
                   });
}

// In "#15ab;cd" the 1 says that one length digit follows and the 5 that five bytes do, so the
// semicolon inside is data. "#210abc" promises ten bytes and has three, hence -161, and "#10" is
// an empty block.
TEST_F(scpi_session_test, strings_and_blocks)
{
  run_cases(*this, {
                       {"GRAPh2:NAME 'Band 1 Xfer';NAME?", "\"Band 1 Xfer\"", {}},
                       {"GRAP3:NAME \"say \"\"hi\"\"\";NAME?", "\"say \"\"hi\"\"\"", {}},
                       {"GRAP:NAME 'it''s';NAME?", "\"it's\"", {}},
                       {"GRAP:NAME '';NAME?", "\"\"", {}},
                       {"GRAP:NAME 'a;b,c';NAME?", "\"a;b,c\"", {}},
                       {"GRAP:NAME 'open", "", {-151}},
                       {"GRAP:NAME ADC", "", {-104}},
                       {"TEST:BLOC #15ab;cd;BLOC?", "#15ab;cd", {}},
                       {"TEST:BLOC #0xy;z", "", {}},
                       {"TEST:BLOC #15abc", "", {-161}},
                       {"TEST:BLOC #210abc", "", {-161}},
                       {"TEST:BLOC #3", "", {-161}},
                       {"TEST:BLOC #X", "", {-161}},
                       {"TEST:BLOC?", "#10", {}},
                       {"TEST:BLOC 'x'", "", {-104}},
                   });
  // A NUL inside a string is refused rather than cut short.
  EXPECT_EQ(run(std::string("GRAP:NAME 'a\0b'", 15)), "");
  EXPECT_EQ(errors(), std::vector<int>{-151});
  // An indefinite block takes the rest of the message, separators and all.
  run("TEST:BLOC #0xy;z");
  // Run outside the table so that the stored bytes can be looked at. Had the semicolon split the
  // message, z would have been taken for a header of its own.
  EXPECT_EQ(instrument.block, "xy;z");
  // Binary bytes, LF among them, in a definite block; and back in a reply.
  std::string bytes("\n\0\xff;\"", 5);
  // The length 5 given to the string above keeps the bytes after its NUL; without it the string
  // would be a lone LF.
  EXPECT_EQ(run("TEST:BLOC #15" + bytes + ";BLOC?"), "#15" + bytes + "\n");
  std::string reply = run("TEST:BIG? 300");
  // "#3300" is five characters (three length digits, then 300), followed by 300 bytes and the LF:
  // 306 in all.
  ASSERT_EQ(reply.size(), 5u + 300 + 1);
  EXPECT_EQ(reply.substr(0, 5), "#3300");
  // Byte i of the block is i & 0xff, so the last one is 299 & 0xff = 43, past the wrap at 256.
  EXPECT_EQ((unsigned char)reply[5 + 299], 299 & 0xff);
  EXPECT_EQ(reply.back(), '\n');
}

// Doubles and floats are answered with enough digits to give the same value again. SCPI writes
// not-a-number as 9.91E+37 and the infinities as 9.9E+37 and -9.9E+37.
TEST_F(scpi_session_test, numbers_are_answered_so_they_read_back_the_same)
{
  EXPECT_EQ(run("TEST:NUMB?"),
            "1000000000,0.1,0.3333333333333333,-2.5e-12,1e+300,9.91E+37,9.9E+37,-9.9E+37,"
            "0.1,-93.25,0.33333334,1e-05\n");
  EXPECT_EQ(strtod("0.3333333333333333", nullptr), 1.0 / 3);
  // Parsed as a float on purpose: read as a double, 0.33333334 is not equal to 1.0f / 3.
  EXPECT_EQ(strtof("0.33333334", nullptr), 1.0f / 3);
}

// The -1xx codes are command errors and stop the message, but replies made before them are kept:
// "*IDN?;BOGUS;*IDN?" answers once. The -2xx codes are execution errors, and the next unit still
// runs. The TEST:FAIL row expects an empty queue because its own SYST:ERR? has already taken the
// error.
TEST_F(scpi_session_test, malformed_messages_give_command_errors_and_end_the_message)
{
  run_cases(*this, {
                       {"FREQ:STAR", "", {-109}},
                       {"FREQ:STAR 1,2", "", {-108}},
                       {"FREQ:STAR? 1", "", {-108}},
                       {"TEST:COUN 5", "", {-108}},
                       {"FREQ:STAR 1,,2", "", {-102}},
                       {"FREQ:STAR 1,", "", {-102}},
                       {"FREQ:STAR (1)", "", {-178}},
                       {"FREQ,1", "", {-111}},
                       {"FREQ:STAR\x80 1", "", {-101}},
                       {"FREQ:STAR @", "", {-101}},
                       {"FREQUENCYXXXXXX:STAR 1", "", {-112}},
                       {"FREQ::STAR 1", "", {-102}},
                       {"FREQ:", "", {-102}},
                       {";", "", {-102}},
                       {"1 GHZ", "", {-102}},
                       {"A:B:C:D:E:F:G:H:I", "", {-113}},
                       {"*", "", {-102}},
                       {"*BOGUS?", "", {-113}},
                       {"SYST:ERR", "", {-113}},
                       // A command error ends the message: the rest is not run.
                       {"*IDN?;BOGUS;*IDN?", "Qev,Test,0,1.0", {-113}},
                       {"FREQ:STAR 5;STAR ON;STAR?", "", {-104}},
                       // An execution error does not.
                       {"FREQ:STAR 99 GHZ;:FREQ:STOP 3 GHZ;STOP?", "3000000000", {-222}},
                       {"TEST:FAIL;:SYST:ERR?", "-221,\"Settings conflict;start above stop\"", {}},
                   });
  run("FREQ:STAR 5;BOGUS;:FREQ:STAR 7");
  // 5 and not 7: the unit before the bad header took effect and the one after it did not.
  EXPECT_EQ(instrument.start_hz, 5);
}

TEST_F(scpi_session_test, the_error_queue_keeps_sixteen_and_marks_its_overflow)
{
  for (int i = 0; i < 20; i++)
    run("BOGUS");
  // Twenty errors went in and sixteen are held. Asking for the count removes none, so the ALL
  // query below still finds them.
  EXPECT_EQ(run("SYST:ERR:COUN?"), "16\n");
  std::string all = run("SYST:ERR:ALL?");
  std::string expected;
  for (int i = 0; i < 15; i++)
    expected += "-113,\"Undefined header\",";
  // The first fifteen errors survive and the last place holds the overflow mark, so the oldest
  // errors are kept and the newest lost.
  expected += "-350,\"Queue overflow\"\n";
  EXPECT_EQ(all, expected);
  EXPECT_EQ(run("SYST:ERR?;ALL?"), "0,\"No error\";0,\"No error\"\n");
  // The overflow sets the device-dependent bit as well as the lost errors' bit.
  EXPECT_EQ(run("*ESR?"), "40\n");
  // A detail that echoes a client's bytes cannot break the reply's line.
  session.status.add_error(-224, "name \"a\nb\r\"");
  // Quotes are doubled, and the LF and the CR each turn into a space, so the reply stays one line
  // and one valid string.
  EXPECT_EQ(run("SYST:ERR?"), "-224,\"Illegal parameter value;name \"\"a b \"\"\"\n");
}

TEST_F(scpi_session_test, each_error_class_sets_its_event_bit_and_the_status_byte_sums_them)
{
  EXPECT_EQ(run("*ESR?"), "0\n");
  run("BOGUS");
  // Reading the event register clears it: the same message gets 32 and then 0.
  EXPECT_EQ(run("*ESR?;*ESR?"), "32;0\n");
  run("FREQ:STAR 99 GHZ");
  EXPECT_EQ(run("*ESR?"), "16\n");
  // Executed without a read, so that its reply is still waiting when the next message answers.
  session.execute("*IDN?");
  run("*IDN?");  // the first reply unread: -410
  EXPECT_EQ(run("*ESR?"), "4\n");
  // Reading *ESR? took nothing from the queue, so all three codes are still there. Draining them
  // here is also what lets the *STB? below answer 0.
  EXPECT_EQ(errors(), (std::vector<int>{-113, -222, -410}));

  EXPECT_EQ(run("*STB?"), "0\n");
  run("BOGUS");
  EXPECT_EQ(run("*STB?"), "4\n");  // error queue not empty
  run("*ESE 32;*SRE 32");
  // 100 = 4 (error queue) + 32 (event summary, now enabled by *ESE) + 64 (service request, enabled
  // by *SRE).
  EXPECT_EQ(run("*STB?"), "100\n");  // and the event summary, which requests service
  // 116 = 100 + 16: the *IDN? reply is already in the output when *STB? runs within the same
  // message.
  EXPECT_EQ(run("*IDN?;*STB?"), "Qev,Test,0,1.0;116\n");  // a reply waits: MAV
  run("*CLS");
  // *CLS empties the events and the error queue but leaves both enable registers at 32.
  EXPECT_EQ(run("*STB?;*ESR?;SYST:ERR?;*ESE?;*SRE?"), "0;0;0,\"No error\";32;32\n");
  run("*SRE 255");
  // 191 = 255 - 64: the service request bit can't enable itself.
  EXPECT_EQ(run("*SRE?"), "191\n");
}

TEST_F(scpi_session_test, an_unread_reply_is_dropped_when_the_next_message_comes)
{
  session.execute("*IDN?");
  // The -410 is queued before this message's own query runs, so the query can report it, and
  // nothing of the *IDN? reply is left in front.
  EXPECT_EQ(run("SYST:ERR?"), "-410,\"Query INTERRUPTED\"\n");
  // A command without a query writes nothing, so nothing is interrupted.
  session.execute("FREQ:STAR 5");
  EXPECT_EQ(run("SYST:ERR?"), "0,\"No error\"\n");
}

TEST_F(scpi_session_test, a_pending_handler_holds_the_rest_of_its_message)
{
  // Execute runs the first unit and stops at the wait. The two polls in the loop must change
  // nothing, neither the start frequency nor the output.
  session.execute("FREQ:STAR 1;:TEST:WAIT 3;:FREQ:STAR 2;STAR?");
  EXPECT_EQ(instrument.start_hz, 1);
  for (int i = 0; i < 2; i++)
  {
    EXPECT_TRUE(session.busy());
    session.poll();
    EXPECT_EQ(instrument.start_hz, 1);
    EXPECT_EQ(session.output, "");
  }
  // The third poll ends the wait and runs the remaining units in the same pass, so the reply is
  // complete at once.
  session.poll();
  EXPECT_FALSE(session.busy());
  EXPECT_EQ(session.read(), "2\n");
}

TEST_F(scpi_session_test, opc_query_and_wai_wait_for_the_operations)
{
  instrument.busy_passes = 3;
  session.execute("*OPC?;*IDN?");
  EXPECT_TRUE(session.busy());
  session.poll();
  session.poll();
  EXPECT_TRUE(session.busy());
  // *OPC? holds back its own answer and the *IDN? behind it until the third pass ends the
  // operation.
  session.poll();
  EXPECT_FALSE(session.busy());
  EXPECT_EQ(session.read(), "1;Qev,Test,0,1.0\n");

  instrument.busy_passes = 2;
  session.execute("*WAI;FREQ:STAR 4");
  session.poll();
  // Still the instrument's default of 1 GHz: *WAI keeps the FREQ:STAR behind it from running until
  // the second poll.
  EXPECT_EQ(instrument.start_hz, 1e9);
  session.poll();
  EXPECT_EQ(instrument.start_hz, 4);
  EXPECT_EQ(session.read(), "");
}

TEST_F(scpi_session_test, opc_sets_operation_complete_once_done_and_cls_cancels_it)
{
  instrument.busy_passes = 2;
  // Unlike *OPC?, this does not hold the session. The *ESR? that follows is answered while the
  // operation is still running, hence 0, and bit 1 appears only after two polls.
  run("*OPC");
  EXPECT_EQ(run("*ESR?"), "0\n");
  session.poll();
  session.poll();
  EXPECT_EQ(run("*ESR?"), "1\n");
  run("*OPC");  // nothing pending: at once
  EXPECT_EQ(run("*ESR?"), "1\n");

  instrument.busy_passes = 2;
  run("*OPC");
  run("*CLS");
  // Five polls outlast the two busy passes, so a completion that *CLS had failed to cancel would
  // show up in the register.
  for (int i = 0; i < 5; i++)
    session.poll();
  EXPECT_EQ(run("*ESR?"), "0\n");
}

TEST_F(scpi_session_test, a_bounded_pass_leaves_the_rest_of_a_long_message_to_the_next)
{
  session.units_per_pass = 2;
  // Six units at two a pass: execute runs two, the first poll two more, and the second is left the
  // fifth COUN and the *IDN?. commands_run counts just the COUN units.
  session.execute("TEST:COUN;COUN;COUN;COUN;COUN;*IDN?");
  EXPECT_EQ(instrument.commands_run, 2);
  session.poll();
  EXPECT_EQ(instrument.commands_run, 4);
  EXPECT_TRUE(session.busy());
  session.poll();
  session.poll();
  EXPECT_FALSE(session.busy());
  EXPECT_EQ(session.read(), "Qev,Test,0,1.0\n");
}

TEST_F(scpi_session_test, a_reply_past_its_bound_is_dropped_alone)
{
  // The data alone is as long as the bound, so the block header in front of it is enough to push
  // the reply over.
  std::string big = "TEST:BIG? " + std::to_string(SCPI_REPLY_MAX);
  EXPECT_EQ(run(big), "");
  EXPECT_EQ(errors(), std::vector<int>{-225});
  // Only the oversized answer goes: the replies on either side stay, joined by a single separator,
  // and the message runs on after the -225.
  EXPECT_EQ(run("*IDN?;" + big + ";*IDN?"), "Qev,Test,0,1.0;Qev,Test,0,1.0\n");
  EXPECT_EQ(errors(), std::vector<int>{-225});
  EXPECT_EQ(run("*IDN?"), "Qev,Test,0,1.0\n");
  EXPECT_EQ(run("TEST:BIG? 1073741824"), "");
  EXPECT_EQ(errors(), std::vector<int>{-225});
}

TEST(scpi_table_test, malformed_patterns_are_programming_errors)
{
  // This handler is never called, since each pattern below has to be refused while it is being
  // added.
  auto h = [](scpi_call&) {
    return SCPI_DONE;
  };
  for (const char* bad : {"", "FREQ::STAR", "[:SENSe]", "FREQuencY", "FREQ:STAR#", "FREQ:STAR??",
                          "[:SENS:FREQ", "ABCDEFGHIJKLMN", "FREQ 1"})
  {
    // The statement runs in a child process, so the abort ends that child and the loop goes on to
    // the next pattern. The table is built inside the statement, so only the child ever holds a
    // half-filled one.
    EXPECT_EXIT(
        {
          scpi_table t;
          if (std::string(bad) == "FREQ:STAR#")
            t.add(bad, h, 0, 0);  // a '#' without its range
          else
            t.add(bad, h);
        },
        ::testing::KilledBySignal(SIGABRT), "")
        << bad;
  }
}

}  // namespace
