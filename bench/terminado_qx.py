#!/usr/bin/python3
"""terminado serving QXMAIN, for comparing qx-web with it (bench/web_echo.sh).

Each WebSocket at /websocket gets a QXMAIN of its own in a pseudo-terminal
of 80x25 cells, started in a fresh session folder made as qx-web makes one
(the default QXDAT, links to QXMAIN and the topic stand-ins) with the same
limits (no core files, 10 minutes of processor time, 512 MB of memory), and
the folder is removed when QXMAIN ends. The socket speaks terminado's own
JSON messages; this file only starts terminado's TermSocket and
UniqueTermManager.

    terminado_qx.py BIN_DIR [--listen 127.0.0.1:0]

It prints "terminado serves QXMAIN at http://ADDR:PORT/websocket" once
listening, and ends on SIGTERM or SIGINT, removing its folder.
"""
import argparse
import collections
import codecs
import os
import resource
import shutil
import signal
import sys
import tempfile

import tornado.ioloop
import tornado.web
from ptyprocess import PtyProcessUnicode
from terminado import TermSocket, UniqueTermManager
from terminado.management import PtyWithClients

# The setup QXMAIN starts with when the teacher names none, as in qx-web.
DEFAULT_SETUP = b"1\r\n7\r\n1\r\n14\r\n4\r\n9\r\n"
TOPICS = ["TOPIC1.EXE", "TOPIC2.EXE", "TOPIC3.EXE", "TOPIC5.EXE"]


def limit_session():
    """In the child, before QXMAIN: qx-web's limits on each QXMAIN."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    resource.setrlimit(resource.RLIMIT_CPU, (600, 605))
    resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))


class SessionPty(PtyWithClients):
    """A QXMAIN in a session folder of its own, 80x25 cells from the start."""

    def __init__(self, bin_dir, root):
        self.clients = []
        self.read_buffer = collections.deque([], maxlen=1000)
        self.folder = tempfile.mkdtemp(prefix="session-", dir=root)
        with open(os.path.join(self.folder, "QXDAT"), "wb") as setup:
            setup.write(DEFAULT_SETUP)
        os.symlink(os.path.join(bin_dir, "QXMAIN"), os.path.join(self.folder, "QXMAIN"))
        standin = os.path.join(bin_dir, "topic_standin")
        if os.access(standin, os.X_OK):
            for topic in TOPICS:
                os.symlink(standin, os.path.join(self.folder, topic))
            os.mkdir(os.path.join(self.folder, "B"))
            for topic in ["TOPIC3.EXE", "TOPIC5.EXE"]:
                os.symlink(standin, os.path.join(self.folder, "B", topic))
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": self.folder, "PATH": "/usr/bin:/bin"}
        self.ptyproc = PtyProcessUnicode.spawn(
            [os.path.join(self.folder, "QXMAIN")], env=env, cwd=self.folder, dimensions=(25, 80), preexec_fn=limit_session
        )
        self.ptyproc.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")


class SessionManager(UniqueTermManager):
    def __init__(self, bin_dir, root):
        super().__init__(shell_command=["./QXMAIN"])
        self.bin_dir = bin_dir
        self.root = root

    def new_terminal(self, **kwargs):
        return SessionPty(self.bin_dir, self.root)

    def on_eof(self, ptywclients):
        super().on_eof(ptywclients)
        shutil.rmtree(ptywclients.folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--listen", default="127.0.0.1:0")
    given = parser.parse_args()
    address, _, port = given.listen.rpartition(":")

    root = tempfile.mkdtemp(prefix="terminado-qx-")
    manager = SessionManager(os.path.abspath(given.bin_dir), root)
    application = tornado.web.Application([(r"/websocket", TermSocket, {"term_manager": manager})])
    servers = application.listen(int(port), address=address)
    bound = next(iter(servers._sockets.values())).getsockname()[1] if hasattr(servers, "_sockets") else int(port)
    print(f"terminado serves QXMAIN at http://{address}:{bound}/websocket", flush=True)

    loop = tornado.ioloop.IOLoop.current()

    def stop(*_):
        loop.add_callback_from_signal(loop.stop)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        loop.start()
    finally:
        manager.kill_all()
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
