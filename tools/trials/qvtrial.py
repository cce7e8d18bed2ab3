"""Shared pieces of the outside trials: a virtual X display, the real program
started on a data root of the trial's own, logon by keys where a password is
already set, and remote commands through quarryview-remote.

Only loopback and local sockets; every process started here is ended by its
own id.
"""
import os
import shutil
import signal
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("QV_BUILD", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "src", "shell", "quarryview")
REMOTE = os.path.join(BUILD, "src", "quarryview-remote")
PASSWORD = "trial-Adm1n-pw-7f31"
ADMIN = "Administrator"


def need(path):
    if not os.access(path, os.X_OK):
        raise SystemExit(f"{path} is missing: build it first (ninja -C build quarryview quarryview-remote)")


class Display:
    """An Xvfb of our own; the program needs a window system that takes keys."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.proc.kill()
            raise SystemExit("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def wait_until(what, done, limit=60.0, step=0.02):
    end = time.monotonic() + limit
    while True:
        v = done()
        if v:
            return v
        if time.monotonic() > end:
            raise TimeoutError("waited in vain for " + what)
        time.sleep(step)


class Instance:
    """One running program with its own runtime folder (its own socket)."""

    def __init__(self, display, home, run_dir, log_path, extra_env=None):
        self.display = display
        self.home = home
        self.run_dir = run_dir
        os.makedirs(run_dir, exist_ok=True)
        os.chmod(run_dir, 0o700)
        self.socket = os.path.join(run_dir, "quarryview", "remote.sock")
        env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "QUARRYVIEW_RESOURCES", "QUARRYVIEW_ROOT_VOLUME", "QUARRYVIEW_VOLUMES",
                  "QUARRYVIEW_SHARED_GROUP"):
            env.pop(k, None)
        env.update({
            "QUARRYVIEW_HOME": home,
            "QUARRYVIEW_INITIAL_ADMIN_PASSWORD": PASSWORD,
            "XDG_RUNTIME_DIR": run_dir,
            "DISPLAY": display.name,
            "QT_QPA_PLATFORM": "xcb",
        })
        if extra_env:
            env.update(extra_env)
        self.env = env
        self.log_path = log_path
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen([PROGRAM], env=env, stdout=self.log, stderr=self.log,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self.pid = self.proc.pid
        self.gdb = None
        if os.environ.get("QV_GDB"):
            # A fault of the program comes with its stack (<log>.gdb).
            self.gdb = subprocess.Popen(
                ["gdb", "-q", "-batch", "-p", str(self.pid), "-ex", "handle SIGPIPE nostop noprint", "-ex",
                 "continue", "-ex", "thread apply all bt 30"], stdout=open(log_path + ".gdb", "wb"),
                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def alive(self):
        return self.proc.poll() is None

    def remote(self, *args, limit=60.0):
        """The result code of one command (69: no server)."""
        try:
            r = subprocess.run([REMOTE, "--socket", self.socket, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=limit)
        except subprocess.TimeoutExpired:
            return -1
        return r.returncode

    def remote_settled(self, *args, limit=60.0):
        """As remote(), sent again while the program answers busy (8: a
        scan of its own pending, say) until the limit."""
        end = time.monotonic() + limit
        while True:
            code = self.remote(*args)
            if code != 8 or time.monotonic() > end:
                return code
            time.sleep(0.05)

    def windows(self, name_regex):
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid), "--name", name_regex],
                           env={**os.environ, "DISPLAY": self.display.name}, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
        return [w for w in r.stdout.split()]

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display.name},
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout

    def geometry(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid)
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def main_window(self):
        best = None
        for w in self.windows("^Quarryview"):
            try:
                x, y, wd, ht = self.geometry(w)
            except (KeyError, ValueError):
                continue
            if best is None or wd * ht > best[1][2] * best[1][3]:
                best = (w, (x, y, wd, ht))
        return best

    def start_session(self, limit=60.0):
        """Waits for the socket, logs on by keys when the logon dialog comes,
        and opens the remote session; returns the seconds it took."""
        t0 = time.monotonic()
        wait_until("the socket", lambda: os.path.exists(self.socket) or not self.alive(), limit)
        if not self.alive():
            raise RuntimeError("the program ended at start; see " + self.log_path)
        # A socket left by a killed instance stands until this one replaces it.
        wait_until("vers answered", lambda: self.remote("vers") == 0 or not self.alive(), limit)
        if not self.alive():
            raise RuntimeError("the program ended at start; see " + self.log_path)
        end = t0 + limit
        logged = False
        while time.monotonic() < end:
            code = self.remote("scrt")
            if code == 0:
                return time.monotonic() - t0
            if code not in (1, 8):
                raise RuntimeError(f"scrt answered {code}")
            if not logged:
                logon = self.windows("^Log On$")
                if logon:
                    self.xdo("windowfocus", "--sync", logon[0])
                    self.xdo("type", "--delay", "2", ADMIN)
                    self.xdo("key", "Tab")
                    self.xdo("type", "--delay", "2", PASSWORD)
                    self.xdo("key", "Return")
                    logged = True
                    continue
                if self._waiting_count() > self._answered:
                    session = self.windows("^Quarryview$")
                    if session:
                        smallest = min(session, key=lambda w: self.geometry(w)[2] * self.geometry(w)[3])
                        self.xdo("windowfocus", "--sync", smallest)
                        self.xdo("key", "Return")  # Log On is the default button
                        self._answered += 1
                        continue
            time.sleep(0.1)
        raise TimeoutError("no session within the limit; see " + self.log_path)

    _answered = 0

    def _waiting_count(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().count(b"waiting for the operator to log on or quit")
        except OSError:
            return 0

    def kill9(self):
        if self.alive():
            os.kill(self.pid, signal.SIGKILL)
        self.proc.wait()
        self.log.close()

    def quit(self, limit=60.0):
        """quit over remote control, then SIGTERM (which quits as the Quit
        command does); the exit status."""
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
        try:
            code = self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            code = self.proc.wait()
        self.log.close()
        return code
