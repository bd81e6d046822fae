#!/usr/bin/env python3
"""Results of `vynconfig ... --json` run at the same time into one pipe, as `xargs -P 8` runs them:

  parallel_json_check.py VYNCONFIG

Eight `set --json` processes (each on a file of its own, with a value long enough that a result
written in pieces would interleave) and eight failing ones share one pipe; `jq -s` must read the
stream as sixteen objects, each naming its file. Exits 0 when that holds.
"""
import json
import os
import subprocess
import sys
import tempfile

PROCESSES = 8


def main():
    vynconfig = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        read_end, write_end = os.pipe()
        programs = []
        files = []
        for number in range(PROCESSES):
            settings = os.path.join(folder, "config%d.ini" % number)
            with open(settings, "w") as out:
                out.write("[dbStore]\nid = %d\ndb_host = sql01\n" % number)
            files.append(settings)
            value = ("host%d-" % number) * 300
            for args in (["set", "dbStore", "db_host", value], ["set", "dbStore", "id", value]):
                programs.append(subprocess.Popen(
                    [vynconfig, "--file", settings, "--json"] + args,
                    stdout=write_end, stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end, "rb") as stream:
            output = stream.read()
        statuses = [program.wait() for program in programs]
        if sorted(statuses) != [0] * PROCESSES + [1] * PROCESSES:
            print("exit statuses:", statuses)
            return 1
        slurped = subprocess.run(["jq", "-s", "."], input=output, capture_output=True)
        if slurped.returncode != 0:
            print("jq -s cannot read the stream:", slurped.stderr.decode(), output[:2000])
            return 1
        results = json.loads(slurped.stdout)
        if len(results) != 2 * PROCESSES or output.count(b"\n") != 2 * PROCESSES:
            print("%d results in %d lines" % (len(results), output.count(b"\n")))
            return 1
        done = sorted(r["path"] for r in results if r.get("changed") is True)
        failed = sorted(r["path"] for r in results if r.get("failed") is True)
        if done != sorted(files) or failed != sorted(files):
            print("results do not name each file once as done and once as failed:", results)
            return 1
    print("%d results of parallel runs read back from one pipe" % (2 * PROCESSES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
