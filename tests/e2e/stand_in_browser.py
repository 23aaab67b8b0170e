#!/usr/bin/env python3
"""A stand-in system browser for end-to-end tests.

register() makes it the desktop's default https handler for the private
session: a desktop entry in $XDG_DATA_HOME/applications and the default in
$XDG_CONFIG_HOME/mimeapps.list. Opened with an address, it fetches it, follows
the account service's redirects (to the loopback callback) as a browser would,
and appends what each step answered to its log as one JSON line per opened
address. It trusts the account service's certificate and nothing else.

    browser = StandInBrowser.register(log_path, trust_anchor)
    ...
    browser.runs()  # [[{"address", "status", "location", "body"}, ...], ...]
"""

import argparse
import json
import os
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request

DESKTOP_ENTRY = "morv-e2e-browser.desktop"
MAX_STEPS = 5


class StandInBrowser:
    def __init__(self, log_path):
        self.log_path = log_path

    @classmethod
    def register(cls, log_path, trust_anchor, applications=None, defaults=None):
        """Registers the browser as the default https handler: its desktop entry in the
        folder `applications`, the default in `defaults`/mimeapps.list. Without them,
        of this session's user, in $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME."""
        applications = applications or os.path.join(os.environ["XDG_DATA_HOME"], "applications")
        defaults = defaults or os.environ["XDG_CONFIG_HOME"]
        os.makedirs(applications, exist_ok=True)
        command = [sys.executable, os.path.abspath(__file__), "--log", log_path, "--trust-anchor", trust_anchor]
        with open(os.path.join(applications, DESKTOP_ENTRY), "w", encoding="utf-8") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
                        f"Exec={' '.join(quoted(part) for part in command)} %u\n"
                        "MimeType=x-scheme-handler/https;\nNoDisplay=true\n")
        os.makedirs(defaults, exist_ok=True)
        with open(os.path.join(defaults, "mimeapps.list"), "w", encoding="utf-8") as mime:
            mime.write(f"[Default Applications]\nx-scheme-handler/https={DESKTOP_ENTRY}\n")
        open(log_path, "w", encoding="utf-8").close()
        return cls(log_path)

    def runs(self):
        """The steps of every address opened so far, in the order they were opened."""
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]


def quoted(argument):
    """An argument of a desktop entry's Exec key, quoted as that format asks."""
    escaped = "".join("\\" + c if c in '"`$\\' else c for c in argument)
    return f'"{escaped}"'


class KeepRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def fetch(opener, address):
    try:
        with opener.open(address, timeout=10) as answer:
            return {"address": address, "status": answer.status, "location": answer.headers.get("Location"),
                    "body": answer.read().decode("utf-8", "replace")}
    except urllib.error.HTTPError as answer:
        return {"address": address, "status": answer.code, "location": answer.headers.get("Location"),
                "body": answer.read().decode("utf-8", "replace")}
    except (urllib.error.URLError, OSError) as error:
        return {"address": address, "status": None, "error": str(error)}


def browse(address, trust_anchor):
    context = ssl.create_default_context(cafile=trust_anchor)
    opener = urllib.request.build_opener(KeepRedirects, urllib.request.HTTPSHandler(context=context))
    steps = [fetch(opener, address)]
    while steps[-1].get("status") in (301, 302, 303, 307, 308) and steps[-1]["location"] and len(steps) < MAX_STEPS:
        steps.append(fetch(opener, urllib.parse.urljoin(steps[-1]["address"], steps[-1]["location"])))
    return steps


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--trust-anchor", required=True)
    parser.add_argument("address")
    args = parser.parse_args()
    steps = browse(args.address, args.trust_anchor)
    with open(args.log, "a", encoding="utf-8") as log:
        log.write(json.dumps(steps, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
