"""A QevApp of its own on a virtual board of its own, reached with PyVISA (pyvisa-py) on its SCPI
port, for the remote-control tests and the examples. Whatever a test does, the program, the
fabric it loaded and the board directory end with it."""

import base64
import os
import random
import signal
import socket
import struct
import subprocess
import tempfile
import time
import shutil

import pyvisa

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("QEV_BIN_DIR", os.path.join(HERE, "../../build/bin"))
CONFIG = os.path.join(HERE, "remote.config")
# Ends a program when the process that started it ends, even when that is killed (util-linux).
SETPRIV = "/usr/bin/setpriv"


def free_port():
    """A port below the kernel's range for outgoing connections, from a random start so tests
    running side by side keep apart; probed on the wildcard address as QevApp binds it."""
    first, count = 20000, 12000
    start = random.randrange(count)
    for i in range(count):
        port = first + (start + i) % count
        with socket.socket() as s:
            try:
                s.bind(("", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free TCP port")


class Instrument:
    def __init__(self, config=CONFIG, settings="", password=None):
        """settings: lines for the configuration file's access part, before its first config;
        password: a control password, set as QevApp -set-password sets it."""
        self.web_port = free_port()
        self.scpi_port = free_port()
        while self.scpi_port == self.web_port:
            self.scpi_port = free_port()
        self.board_dir = tempfile.mkdtemp(prefix="qev-board-")
        self.config = os.path.join(self.board_dir, "qevapp.config")
        with open(config) as f:
            text = f.read().replace("@SCPI_PORT@", str(self.scpi_port) + "\n" + settings)
        with open(self.config, "w") as f:
            f.write(text)
        if password is not None:
            subprocess.run([os.path.join(BIN, "QevApp"), "-configfile", self.config,
                            "-set-password"], input=password + "\n", text=True, check=True,
                           stdout=subprocess.DEVNULL,
                           env=dict(os.environ, QEV_BOARD_DIR=self.board_dir))
        self.env = dict(os.environ, QEV_BOARD_DIR=self.board_dir,
                        PATH=BIN + ":" + os.environ.get("PATH", ""),
                        QEV_BOARD_OWNER=str(os.getpid()))
        command = [os.path.join(BIN, "QevApp"), "-configfile", self.config,
                   "-port", str(self.web_port)]
        if os.path.exists(SETPRIV):
            command = [SETPRIV, "--pdeathsig", "KILL", "--"] + command
        self.log = open(os.path.join(self.board_dir, "qevapp.log"), "w+")
        self.process = subprocess.Popen(command, env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.resources = pyvisa.ResourceManager("@py")
        self.sessions = []
        try:
            self.wait_for_output("Demo is Ready.", 120)
        except Exception:
            self.stop()
            raise

    def output(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def wait_for_output(self, text, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.output():
                return
            if self.process.poll() is not None:
                raise RuntimeError("QevApp ended (%s):\n%s" % (self.process.returncode,
                                                              self.output()[-4000:]))
            time.sleep(0.1)
        raise RuntimeError("timed out waiting for %r:\n%s" % (text, self.output()[-4000:]))

    @property
    def resource(self):
        return "TCPIP0::127.0.0.1::%d::SOCKET" % self.scpi_port

    def open(self, timeout_ms=60000):
        """A PyVISA session on the SCPI port, as a script opens one."""
        s = self.resources.open_resource(self.resource, read_termination="\n",
                                         write_termination="\n", timeout=timeout_ms)
        self.sessions.append(s)
        return s

    def board(self, *args):
        r = subprocess.run([os.path.join(BIN, "qev_board")] + list(args), env=self.env,
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("qev_board %s: %s%s" % (" ".join(args), r.stdout, r.stderr))
        return r.stdout

    def stop(self):
        for s in self.sessions:
            try:
                s.close()
            except Exception:
                pass
        self.sessions = []
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        subprocess.run([os.path.join(BIN, "qev_board"), "stop"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.log.close()
        shutil.rmtree(self.board_dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class web_socket:
    """A raw client of the page's socket ("lws-qev"), as a script opens it (no Origin): it
    sends events and reads whole binary messages, one command each."""

    def __init__(self, port, width=800, height=600):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: lws-qev\r\n\r\n"
                           % (port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("web socket refused: %r" % head)
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("web socket refused: %r" % head)
        self.send_words([1201, 16, width, height])  # WS_EVENT_RESIZE

    def send_words(self, words):
        payload = struct.pack("<%di" % len(words), *words)
        mask = os.urandom(4)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(bytes([0x82, 0x80 | len(payload)]) + mask + body)

    def read_exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("web socket closed")
            data += chunk
        return data

    def message(self):
        data = b""
        while True:
            b0, b1 = self.read_exactly(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self.read_exactly(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self.read_exactly(8))[0]
            payload = self.read_exactly(n)
            opcode = b0 & 0x0F
            if opcode == 9:  # ping
                continue
            data += payload
            if b0 & 0x80:
                return data

    def bar_state_reached(self, state, deadline_s=60):
        """Reads until a control bar with that state comes; False when none came in time."""
        end = time.time() + deadline_s
        while time.time() < end:
            m = self.message()
            if len(m) >= 12 and struct.unpack_from("<i", m, 0)[0] == 601:  # WS_COMMAND_CONTROL_BAR
                self.last_bar = struct.unpack_from("<i", m, 8)[0]
                if self.last_bar == state:
                    return True
        return False

    def close(self):
        self.sock.close()


def reachable(host, port):
    """Whether a TCP connection to host:port is accepted."""
    with socket.socket() as s:
        s.settimeout(10)
        try:
            s.connect((host, port))
            return True
        except OSError:
            return False


def errors(session):
    """Every entry of the session's error queue, oldest first, as (code, text)."""
    found = []
    while True:
        code, text = session.query("SYST:ERR?").split(",", 1)
        if int(code) == 0:
            return found
        found.append((int(code), text.strip('"')))
