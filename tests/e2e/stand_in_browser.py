#!/usr/bin/env python3
"""A stand-in system browser for end-to-end tests: registered as the desktop's
default https handler, it opens the address it is given, follows the account
service's redirect to the loopback callback as a browser would, and appends
what each step answered to $MORV_E2E_BROWSER_LOG as one JSON line. The account
service's certificate is trusted through $MORV_E2E_TRUST_ANCHOR."""

import json
import os
import ssl
import sys
import urllib.error
import urllib.request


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


def main():
    context = ssl.create_default_context(cafile=os.environ["MORV_E2E_TRUST_ANCHOR"])
    opener = urllib.request.build_opener(KeepRedirects, urllib.request.HTTPSHandler(context=context))
    steps = [fetch(opener, sys.argv[1])]
    while steps[-1].get("status") in (301, 302, 303, 307, 308) and steps[-1]["location"] and len(steps) < 5:
        steps.append(fetch(opener, steps[-1]["location"]))
    with open(os.environ["MORV_E2E_BROWSER_LOG"], "a", encoding="utf-8") as log:
        log.write(json.dumps(steps, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
