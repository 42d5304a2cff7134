#!/usr/bin/env python3
"""The launcher's window on desktop-like displays, driven as a player would.

X11: a virtual display with a window manager (openbox), an XEmbed tray host
(trayer) and a session bus. The launcher brings a demo game up to date from
the reference server on 127.0.0.1; the rig then watches the taskbar progress
on the bus under the installed desktop entry's id, minimises the window into
the tray and brings it back with a single click on the icon, and presses
Play: the window hides and comes back when the demo client has ended. A
second launcher starts while the server is down and, once it is back, is
brought up to date by Check update.

Status notifier: a second display whose bus has the rig's own watcher, as a
panel of that protocol would: the icon registers there, and its activation
brings the minimised window back. Then the display goes away during an
update: the launcher ends, and the next start takes the lock.

Wayland: a headless weston; the launcher opens natively, completes the
update and saves its first complete picture.

Every step leaves a screenshot in the output folder. Each missing tool skips
its part with a line that says so (exit 77 when nothing could run).
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


class Failure(Exception):
    pass


def wait_for(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Processes:
    """Everything the rig starts, ended by its own process id at the end."""

    def __init__(self):
        self.started = []

    def start(self, arguments, env, log, **kwargs):
        process = subprocess.Popen(arguments, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, **kwargs)
        self.started.append(process)
        return process

    def end_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                stop(process, 5)


def run(arguments, env=None, timeout=180):
    result = subprocess.run(arguments, env=env, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure("{} ended with {}:\n{}{}".format(arguments[0], result.returncode, result.stdout, result.stderr))
    return result.stdout


def serve(tools, folder, port=0):
    """The reference server on 127.0.0.1 over the folder's publication; its process and base URL."""
    log = open(os.path.join(folder, "server.log"), "a")
    server = subprocess.Popen([tools.server, "--root", os.path.join(folder, "pub"), "--port", str(port)],
                              stdout=subprocess.PIPE, stderr=log, text=True)
    line = server.stdout.readline().strip()
    if not line.startswith("listening on "):
        raise Failure("the update server says: " + line)
    return server, line[len("listening on "):]


def stop(process, seconds=10):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def publish(tools, folder):
    """The reference server with two releases of the demo game published, and the first installed."""
    run([tools.demo_game, os.path.join(folder, "game"), "--data-mib", "1", "--audio-mib", "1"])
    publication = os.path.join(folder, "pub")
    os.makedirs(publication)
    server, url = serve(tools, folder)
    run([tools.publish, "--old", os.path.join(folder, "game/v1"), "--new", os.path.join(folder, "game/v2"),
         "--out", publication, "--server-url", url, "--server-name", "Rig server", "--signing-key",
         tools.signing_key, "--client", tools.demo_client, "--launcher-version", tools.version])
    return server, url


def install_first_release(folder, name):
    install = os.path.join(folder, name)
    os.makedirs(os.path.join(install, "packs"))
    for pack in ("data.so", "resources.so"):
        shutil.copy(os.path.join(folder, "game/v1/packs", pack), os.path.join(install, "packs", pack))
    return install


def launcher_arguments(tools, url, install):
    return [tools.launcher, "--update-server", url, "--ping-host", "127.0.0.1", "--seed-server", "127.0.0.1",
            "--program-folder", install]


def base_environment(folder):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime
    env["LAUNCHER_NEWS_ENGINE"] = "off"
    env["no_proxy"] = "127.0.0.1,localhost"
    return env


def shoot(env, output, name):
    path = os.path.join(output, name + ".png")
    subprocess.run(["import", "-window", "root", path], env=env, capture_output=True, timeout=30)
    return path


def window_size(env, window):
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True).stdout
    values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(values.get("Width", "0")), int(values.get("Height", "0"))


def visible_window(env, pid):
    # By its size: the tray icon is a window of the same process, and of the same title.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, capture_output=True,
                           text=True)
    windows = [window for window in found.stdout.split() if window_size(env, window) == (720, 540)]
    return windows[0] if windows else None


def window_origin(env, window):
    # xwininfo's absolute corner: xdotool's own is off by the window manager's frame.
    info = run(["xwininfo", "-id", window], env=env)
    values = {}
    for line in info.splitlines():
        if ":" in line:
            key, value = line.strip().split(":", 1)
            values[key] = value.strip()
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def click(env, x, y):
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=env)


def other_visible_windows(env, pid, known):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, capture_output=True,
                           text=True)
    return [window for window in found.stdout.split() if window not in known]


def same_bytes(first, second):
    with open(first, "rb") as one, open(second, "rb") as other:
        return one.read() == other.read()


def play_and_come_back(env, launcher, window, output, name):
    """Play: the window hides, the demo client ends at once, the window is back."""
    left, top = window_origin(env, window)
    click(env, left + 620 + 16, top + 489 + 16)
    wait_for("Play to hide the window", lambda: not visible_window(env, launcher.pid), 10)
    wait_for("the window back after the client's end", lambda: visible_window(env, launcher.pid), 15)
    time.sleep(0.5)
    shoot(env, output, name)


def server_back(tools, folder, output, env, processes, server, url, results):
    """Started while the server is down; after the server is back, Check update brings the
    installation up to date without a restart, and Play works."""
    port = int(url.rstrip("/").rsplit(":", 1)[1])
    stop(server)
    install = install_first_release(folder, "install-server-down")
    launcher_log = open(os.path.join(output, "launcher-server-down.log"), "w")
    launcher = processes.start(launcher_arguments(tools, url, install), env, launcher_log)
    try:
        window = wait_for("the window", lambda: visible_window(env, launcher.pid), 30)
        # "Update server currently unavailable" in the bar, Check update enabled, no box.
        icons = other_visible_windows(env, launcher.pid, [window])
        time.sleep(4)
        shoot(env, output, "5-server-down")

        server, url = serve(tools, folder, port)
        processes.started.append(server)
        left, top = window_origin(env, window)
        click(env, left + 470 + 16, top + 489 + 16)
        wait_for("Check update to bring the installation up to date", lambda: all(
            same_bytes(os.path.join(folder, "game/v2/packs", pack), os.path.join(install, "packs", pack))
            for pack in ("data.so", "resources.so")), 60)
        time.sleep(1.5)  # the window's next look at the completed run
        shoot(env, output, "6-server-back")
        boxes = [w for w in other_visible_windows(env, launcher.pid, [window]) if w not in icons
                 and window_size(env, w)[0] > 100]
        if boxes:
            raise Failure("a box is open after the server came back (see 6-server-back.png)")
        play_and_come_back(env, launcher, window, output, "7-played-after-the-server-came-back")
        results.append("started with the server down, Check update after its return completed the update and "
                       "Play worked, without a restart")
    finally:
        if launcher.poll() is None:
            launcher.send_signal(signal.SIGTERM)
            launcher.wait(20)


def x11_session(folder, output, processes, log_name):
    """A virtual display with a window manager and a session bus of its own: the
    environment for programs on it, the display's process, the bus's pid and the log."""
    env = base_environment(folder)
    logs = open(os.path.join(output, log_name), "w")
    display = subprocess.Popen(["Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                                "1280x900x24"], stdout=subprocess.PIPE, stderr=logs, text=True)
    processes.started.append(display)
    env["DISPLAY"] = ":" + display.stdout.readline().strip()
    bus = run(["dbus-launch", "--sh-syntax"], env=env)
    for line in bus.splitlines():
        if line.startswith("DBUS_SESSION_BUS_ADDRESS="):
            env["DBUS_SESSION_BUS_ADDRESS"] = line.split("=", 1)[1].rstrip(";").strip("'")
        if line.startswith("DBUS_SESSION_BUS_PID="):
            bus_pid = int(line.split("=", 1)[1].rstrip(";"))
    processes.start(["openbox"], env, logs)
    return env, display, bus_pid, logs


def status_notifier_desktop(tools, folder, output, processes, results):
    """A panel that speaks the status-notifier protocol (the rig's own watcher on the
    bus): the icon's activation brings the minimised window back. Then the display
    goes away during an update: the launcher ends, and the next start takes the lock."""
    for tool in ("Xvfb", "openbox", "dbus-launch", "dbus-send", "xdotool", "xwininfo", "import"):
        if not shutil.which(tool):
            results.append("status-notifier desktop skipped: no " + tool)
            return False
    env, display, bus_pid, logs = x11_session(folder, output, processes, "sni-desktop.log")
    watcher_log = os.path.join(output, "sni-watcher.log")
    processes.start([tools.watcher], env, open(watcher_log, "w"))
    wait_for("the status-notifier watcher", lambda: "watching" in open(watcher_log).read(), 10)
    server, url = publish(tools, folder)
    processes.started.append(server)
    install = install_first_release(folder, "install-sni")
    # Qt's tray traffic in the launcher's log.
    launcher = processes.start(launcher_arguments(tools, url, install), dict(env, QT_LOGGING_RULES="qt.qpa.tray*=true"),
                               open(os.path.join(output, "launcher-sni.log"), "w"))
    try:
        registered = wait_for("the tray icon on the bus", lambda: [
            line.split() for line in open(watcher_log).read().splitlines() if line.startswith("registered ")], 30)
        _, service, path = registered[0]
        window = wait_for("the window", lambda: visible_window(env, launcher.pid), 30)
        wait_for("the completed update", lambda: all(
            same_bytes(os.path.join(folder, "game/v2/packs", pack), os.path.join(install, "packs", pack))
            for pack in ("data.so", "resources.so")), 60)
        left, top = window_origin(env, window)
        click(env, left + 665 + 9, top + 11 + 9)
        wait_for("the window to go into the tray", lambda: not visible_window(env, launcher.pid), 10)
        time.sleep(1)  # as a player's next click comes: the window manager has answered the minimise
        shoot(env, output, "9-sni-in-the-tray")
        # What a panel sends for a single click on the icon.
        run(["dbus-send", "--session", "--type=method_call", "--dest=" + service, path,
             "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"], env=env)
        wait_for("the icon's activation to bring the window back", lambda: visible_window(env, launcher.pid), 10)
        time.sleep(0.5)
        shoot(env, output, "10-sni-activated")
        results.append("status notifier: the icon registered as " + service + path +
                       ", and its activation brought the window back")
        stop(launcher)
        display_lost(tools, folder, output, env, display, server, url, results)
    finally:
        if launcher.poll() is None:
            stop(launcher)
        os.kill(bus_pid, signal.SIGTERM)
    return True


def display_lost(tools, folder, output, env, display, server, url, results):
    """The display goes away (a logout) while the update waits on the server."""
    install = os.path.join(folder, "install-display-lost")
    os.makedirs(install)
    launcher = subprocess.Popen(launcher_arguments(tools, url, install), env=env,
                                stdout=open(os.path.join(output, "launcher-display-lost.log"), "w"),
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        # The settings came, the window is up, the run has just begun: the
        # server stops answering, so the worker sits in a request.
        wait_for("the window", lambda: visible_window(env, launcher.pid), 30)
        server.send_signal(signal.SIGSTOP)
        time.sleep(1.5)
        shoot(env, output, "11-updating-before-the-display-goes")
        display.kill()
        display.wait()
        try:
            launcher.wait(15)
        except subprocess.TimeoutExpired:
            raise Failure("the launcher kept running after its display went away")
    finally:
        server.send_signal(signal.SIGCONT)
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()
    # The next start, on the terminal now, takes the lock and finishes the update.
    terminal = dict(env)
    terminal.pop("DISPLAY")
    result = subprocess.run(launcher_arguments(tools, url, install) + ["--headless"], env=terminal,
                            capture_output=True, text=True, timeout=180)
    open(os.path.join(output, "launcher-after-the-display.log"), "w").write(result.stdout + result.stderr)
    if result.returncode != 0 or "already running" in result.stdout + result.stderr:
        raise Failure("the start after the lost display ended with {}:\n{}".format(result.returncode,
                                                                                 result.stdout + result.stderr))
    results.append("the display went away during an update: the launcher ended ({}), and the next start "
                   "took the lock and completed the update".format(launcher.returncode))


def x11_desktop(tools, folder, output, processes, results):
    for tool in ("Xvfb", "openbox", "trayer", "dbus-launch", "dbus-monitor", "xdotool", "xwininfo", "import"):
        if not shutil.which(tool):
            results.append("X11 desktop skipped: no " + tool + " (scripts/install-deps.sh installs it)")
            return False
    env, display, bus_pid, logs = x11_session(folder, output, processes, "x11-desktop.log")
    processes.start(["trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "64",
                     "--height", "32", "--transparent", "false"], env, logs)
    monitor_log = open(os.path.join(output, "bus.log"), "w")
    processes.start(["dbus-monitor", "--session", "interface='com.canonical.Unity.LauncherEntry'"], env,
                    monitor_log)
    time.sleep(1)  # the tray host and the window manager take their places on the display

    server, url = publish(tools, folder)
    processes.started.append(server)
    install = install_first_release(folder, "install-x11")
    data = os.path.join(folder, "data")
    env["XDG_DATA_HOME"] = data
    run([tools.launcher, "--install-desktop-entry"], env=env)
    entries = os.listdir(os.path.join(data, "applications"))
    launcher_log = open(os.path.join(output, "launcher-x11.log"), "w")
    launcher = processes.start(launcher_arguments(tools, url, install), env, launcher_log)
    try:
        # The taskbar progress, under the installed entry's id, reaches the full bar.
        expected = "application://" + entries[0]
        wait_for("the full taskbar progress on the bus", lambda: expected in open(monitor_log.name).read()
                 and "double 1" in open(monitor_log.name).read(), 120)
        results.append("taskbar progress seen on the bus under " + expected)
        window = wait_for("the window", lambda: visible_window(env, launcher.pid), 30)
        time.sleep(1)
        shoot(env, output, "1-completed")

        # Minimise into the tray, then one click on the tray icon.
        left, top = window_origin(env, window)
        click(env, left + 665 + 9, top + 11 + 9)
        wait_for("the window to go into the tray", lambda: not visible_window(env, launcher.pid), 10)
        shoot(env, output, "2-in-the-tray")
        # The icon, embedded in the tray host, is a small window of the launcher's own.
        icons = run(["xdotool", "search", "--onlyvisible", "--pid", str(launcher.pid)], env=env).split()
        icon = [window for window in icons if window_size(env, window) != (720, 540)][0]
        icon_left, icon_top = window_origin(env, icon)
        icon_width, icon_height = window_size(env, icon)
        click(env, icon_left + icon_width // 2, icon_top + icon_height // 2)
        window = wait_for("a single click on the tray icon", lambda: visible_window(env, launcher.pid), 5)
        results.append("a single click on the tray icon brought the window back")
        time.sleep(0.5)
        shoot(env, output, "3-back-from-the-tray")

        play_and_come_back(env, launcher, window, output, "4-after-the-game")
        results.append("Play hid the window and the client's end brought it back")
        stop(launcher)
        server_back(tools, folder, output, env, processes, server, url, results)
    finally:
        if launcher.poll() is None:
            launcher.send_signal(signal.SIGTERM)
            launcher.wait(20)
        os.kill(bus_pid, signal.SIGTERM)
    return True


def wayland_desktop(tools, folder, output, processes, results):
    if not shutil.which("weston"):
        results.append("Wayland skipped: no weston (scripts/install-deps.sh installs it)")
        return False
    env = base_environment(folder)
    socket_name = "launcher-rig-" + str(os.getpid())
    logs = open(os.path.join(output, "weston.log"), "w")
    processes.start(["weston", "--backend=headless-backend.so", "--socket=" + socket_name, "--idle-time=0"], env,
                    logs)
    wait_for("weston's socket", lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], socket_name)), 20)
    env["WAYLAND_DISPLAY"] = socket_name
    env["QT_QPA_PLATFORM"] = "wayland"
    server, url = publish(tools, folder)
    processes.started.append(server)
    install = install_first_release(folder, "install")
    shot = os.path.join(output, "8-wayland-completed.png")
    result = subprocess.run(launcher_arguments(tools, url, install) + ["--screenshot", shot], env=env,
                            capture_output=True, text=True, timeout=180)
    open(os.path.join(output, "launcher-wayland.log"), "w").write(result.stdout + result.stderr)
    if result.returncode != 0 or not os.path.exists(shot):
        raise Failure("the launcher on Wayland ended with {}:\n{}".format(result.returncode, result.stderr))
    if "qt.qpa.plugin" in result.stderr and "wayland" in result.stderr:
        raise Failure("Qt could not load its Wayland platform:\n" + result.stderr)
    results.append("on Wayland the window opened natively, completed the update and saved its picture")
    return True


def main():
    parser = argparse.ArgumentParser()
    for name in ("launcher", "publish", "server", "demo-game", "demo-client", "signing-key", "version", "watcher",
                 "output"):
        parser.add_argument("--" + name, required=True)
    tools = parser.parse_args()
    os.makedirs(tools.output, exist_ok=True)
    results = []
    ran = False
    processes = Processes()
    try:
        with tempfile.TemporaryDirectory(prefix="launcher-desktop-rig-") as folder:
            try:
                for part, name in ((x11_desktop, "x11"), (status_notifier_desktop, "sni"),
                                   (wayland_desktop, "wayland")):
                    os.makedirs(os.path.join(folder, name))
                    ran |= part(tools, os.path.join(folder, name), tools.output, processes, results)
            finally:
                processes.end_all()
    except Failure as failure:
        print("\n".join(results))
        print("FAILED:", failure)
        print("screenshots and logs in", tools.output)
        return 1
    print("\n".join(results))
    print("screenshots and logs in", tools.output)
    return 0 if ran else SKIPPED


if __name__ == "__main__":
    sys.exit(main())
