"""The Debian package made from the build by CPack: its files, its dependencies,
lintian's and hardening-check's verdicts, and the program installed from it into a
temporary root, started in the private desktop session (tests/harness/session.sh).

A build made without hardening (MORV_HARDENING off: the debug and sanitizer
builds) is run with --unhardened, which leaves out the hardening checks;
scripts/test.sh runs this test on the release build, without it."""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from desktop_driver import CONTROL_TITLE, Program, data_folder, parse_with_artifacts, run, wait_for

ICON_SIZES = (16, 24, 32, 48, 64, 256)
PACKAGE_FILES = {
    "usr/bin/morv-desktop",
    "usr/share/applications/com.morv.desktop.desktop",
    "usr/share/metainfo/com.morv.desktop.metainfo.xml",
    "usr/share/doc/morv-desktop/copyright",
    "usr/share/doc/morv-desktop/changelog.gz",
    "usr/share/man/man1/morv-desktop.1.gz",
} | {f"usr/share/icons/hicolor/{size}x{size}/apps/com.morv.desktop.png" for size in ICON_SIZES}

options = None


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder, with its CPackConfig.cmake")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--trust-anchor", default="", help="the build's trust-anchor setting")
    parser.add_argument("--unhardened", action="store_true", help="the build is not hardened")
    return parse_with_artifacts(parser)


def desktop_entry_value(path, key):
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    raise AssertionError(f"{path} has no {key}")


def package_of(library_path):
    """The installed Debian package that holds the library, without its architecture.
    Asked by folder and file name: the package may list it under /lib or /usr/lib."""
    folder, name = os.path.split(library_path)
    owner = subprocess.run(["dpkg-query", "-S", f"*/{os.path.basename(folder)}/{name}"],
                           capture_output=True, text=True, check=True).stdout
    return owner.split(":", 1)[0].split(",")[0].strip()


def needed_libraries(program):
    """The resolved paths of the shared libraries that the program names itself."""
    names = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", run("readelf", "-d", program))
    resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run("ldd", program), re.MULTILINE))
    return {name: resolved[name] for name in names}


def first_line(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as log:
        line = log.readline()
    return line if line.endswith("\n") else None


def wm_class(window_id):
    """The instance and class strings of the window's WM_CLASS property."""
    return re.findall(r'"([^"]*)"', run("xprop", "-id", window_id, "WM_CLASS"))


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="morv-package-")
        made = subprocess.run(["cpack", "--config", os.path.join(options.build, "CPackConfig.cmake"),
                               "-B", cls.folder], capture_output=True, text=True)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed:\n{made.stdout}\n{made.stderr}")
        debs = glob.glob(os.path.join(cls.folder, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"cpack made {debs}")
        cls.deb = debs[0]
        shutil.copy(cls.deb, options.artifacts)
        cls.root = os.path.join(cls.folder, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.program = os.path.join(cls.root, "usr/bin/morv-desktop")
        cls.lintian = subprocess.run(["lintian", "--display-info", "--pedantic", "--fail-on", "error", cls.deb],
                                     capture_output=True, text=True)
        with open(os.path.join(options.artifacts, "lintian.txt"), "w", encoding="utf-8") as report:
            report.write(cls.lintian.stdout + cls.lintian.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_holds_the_program_and_its_desktop_files_in_their_places(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if not line.startswith("d")}
        self.assertEqual(files, PACKAGE_FILES)
        self.assertEqual((self.field("Package"), self.field("Version")), ("morv-desktop", "0.6.0"))
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        entry = os.path.join(self.root, "usr/share/applications/com.morv.desktop.desktop")
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin", desktop_entry_value(entry, "Exec")), os.X_OK))

    def test_depends_on_the_package_of_every_shared_library_the_program_needs(self):
        depends = set(re.findall(r"(?:^|[,|]\s*)([a-z0-9][a-z0-9+.-]+)", self.field("Depends")))
        for name, path in needed_libraries(self.program).items():
            with self.subTest(library=name):
                self.assertIn(package_of(path), depends)

    def test_recommends_a_credential_store_and_suggests_notifications_and_a_tray_host(self):
        self.assertEqual(self.field("Recommends"), "gnome-keyring | keepassxc")
        self.assertEqual(self.field("Suggests"),
                         "notification-daemon, gnome-shell-extension-appindicator | plasma-workspace")

    def test_lintian_reports_no_error(self):
        report = self.lintian.stdout + self.lintian.stderr
        self.assertEqual(self.lintian.returncode, 0, report)
        self.assertNotRegex(self.lintian.stdout, r"(?m)^E: ")

    def test_the_program_is_hardened(self):
        if options.unhardened:
            self.skipTest("this build is not hardened")
        # Debian 12's build flags give no control-flow protection (-fcf-protection).
        checked = subprocess.run(["hardening-check", "--nocfprotection", self.program],
                                 capture_output=True, text=True)
        with open(os.path.join(options.artifacts, "hardening-check.txt"), "w", encoding="utf-8") as report:
            report.write(checked.stdout + checked.stderr)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(re.findall(r"(?m)^\S: \S+: (hardening-\S+)", self.lintian.stdout), [])

    def test_installed_program_names_no_folder_of_the_build(self):
        # Allowed: the trust anchor, a setting that only a test build points into its
        # build folder, and the names of the program's own source files, which the
        # sanitizers' diagnostics quote.
        def allowed(text):
            return text == options.trust_anchor or (text.endswith((".cpp", ".h")) and os.path.isfile(text))

        texts = run("strings", "-n", "8", self.program).splitlines()
        build_paths = [text for text in texts
                       if (options.source in text or options.build in text) and not allowed(text)]
        self.assertEqual(build_paths, [])

    def test_installed_program_starts_and_its_window_has_the_desktop_entrys_class(self):
        program = Program(self.program, options.artifacts)
        try:
            log = os.path.join(data_folder(), "qa-runtime.jsonl")
            first = wait_for("the first QA line", lambda: first_line(log))
            self.assertEqual(json.loads(first)["event"], "tray_created")
            self.assertEqual(json.loads(first)["pid"], program.process.pid)
            window = wait_for("the control window", lambda: run("xdotool", "search", "--name",
                                                                 f"^{CONTROL_TITLE}$").split())[0]
            entry = os.path.join(self.root, "usr/share/applications/com.morv.desktop.desktop")
            _, window_class = wm_class(window)
            self.assertEqual(window_class, desktop_entry_value(entry, "StartupWMClass"))
        finally:
            program.stop()


if __name__ == "__main__":
    options, argv = parse_options()
    unittest.main(argv=argv, verbosity=2)
