# relvanta-fleet's stand-in for the collection's unit tests: it answers
# each command line with the document (and exit status) a test asks for.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

LOBBY = dict(DevName='Lobby', IPAddr='198.18.1.1', MacAddr='02:52:56:22:10:01', FirmWareVer='2.07.3')
DOCK = dict(DevName='Dock', IPAddr='198.18.1.2', MacAddr='02:52:56:22:10:02', FirmWareVer='2.08.0')
COMMANDS = ('scan', 'status', 'firmware', 'set-time', 'reboot', 'get-log', 'configure')


class Ended(Exception):
    """The module ended (exit_json or fail_json) with RESULT."""

    def __init__(self, result):
        super(Ended, self).__init__(result)
        self.result = result


class FleetStandIn(object):
    """relvanta-fleet as a test wants it: the devices the scan finds, and for
    each command and device the fields its record carries beyond the
    device's own (Result done unless told; scan: answered).  Every command
    line is kept in calls.  rc and stderr, when given, replace the exit
    status and standard error of the COMMAND they are given for."""

    def __init__(self, devices=(LOBBY, DOCK), records=None, rc=None, stderr=None, document=None):
        self.devices = [dict(d) for d in devices]
        self.records = records or {}
        self.rc = rc or {}
        self.stderr = stderr or {}
        self.document = document or {}
        self.calls = []

    def commands(self):
        return [next(w for w in argv if w in COMMANDS) for argv in self.calls]

    def __call__(self, argv):
        self.calls.append(list(argv))
        command = next(w for w in argv if w in COMMANDS)
        words = argv[argv.index('--') + 1:] if '--' in argv else []
        if command == 'firmware':
            words = words[1:]
        everything = '--all' in argv or command == 'scan' or (command == 'configure' and not words)
        chosen = [d for d in self.devices
                  if everything or any(w in (d['DevName'], d['IPAddr'], d['MacAddr']) for w in words)]
        records = []
        for device in chosen:
            record = dict(device, Result='answered' if command == 'scan' else 'done', Reason='',
                          Tries=1, File='', Bytes=0, Seconds=0.1)
            record.update(self.records.get(command, {}).get(device['MacAddr'], {}))
            records.append(record)
        failing = [r for r in records if r['Result'] in ('failed', 'stopped', 'not started')]
        summary = dict(devices=len(records), succeeded=len(records) - len(failing),
                       failed=sum(r['Result'] == 'failed' for r in records),
                       stopped=sum(r['Result'] == 'stopped' for r in records),
                       not_started=sum(r['Result'] == 'not started' for r in records), doubtful=0)
        document = dict(format=1, command=command, devices=records, summary=summary)
        document.update(self.document.get(command, {}))
        rc = self.rc.get(command, 1 if failing else 0)
        out = '' if rc in (2, 3, 5) else json.dumps(document)
        return rc, out, self.stderr.get(command, '')
