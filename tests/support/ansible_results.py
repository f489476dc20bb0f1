#!/usr/bin/env python3
"""Reads the record of an ansible-playbook run that Ansible's json callback
wrote (ANSIBLE_STDOUT_CALLBACK=json), for the shell tests of the collection.

    ansible_results.py RUN.json stats HOST
        the host's counts: "ok=N changed=N failures=N unreachable=N skipped=N"
    ansible_results.py RUN.json value HOST TASK KEY [FIELD]
        KEY of the host's result of the task named TASK (the last play that
        ran it): a list one element a line (its FIELD when given), "true" or
        "false" for a flag, a text as it is; "(none)" when the host has no
        result or no KEY.
"""
import json
import sys


def main(argv):
    with open(argv[1]) as f:
        record = json.load(f)
    what, host = argv[2], argv[3]
    if what == 'stats':
        counts = record['stats'].get(host, {})
        print(' '.join('%s=%d' % (k, counts.get(k, 0))
                       for k in ('ok', 'changed', 'failures', 'unreachable', 'skipped')))
        return 0
    task, key = argv[4], argv[5]
    field = argv[6] if len(argv) > 6 else None
    result = None
    for play in record['plays']:
        for entry in play['tasks']:
            if entry['task']['name'] == task and host in entry['hosts']:
                result = entry['hosts'][host]
    if result is None or key not in result:
        print('(none)')
        return 0
    value = result[key]
    if isinstance(value, list):
        for item in value:
            print(item.get(field, '') if field and isinstance(item, dict) else
                  (json.dumps(item) if isinstance(item, (dict, list)) else item))
    elif isinstance(value, bool):
        print('true' if value else 'false')
    elif isinstance(value, dict):
        print(json.dumps(value, sort_keys=True))
    else:
        print(value)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
