"""Programs that an end-to-end test starts beside itself. Each is started through
setpriv with a parent-death signal, so the kernel kills it when the test process
ends, however that ends, and none outlives the test holding the output that the
test runner waits on."""

import subprocess


def start_child(argv, **options):
    """subprocess.Popen of the program, killed when this process ends."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *argv], **options)
