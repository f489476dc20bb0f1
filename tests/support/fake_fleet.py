#!/usr/bin/env python3
"""A stand-in for relvanta-fleet for the tests of the Ansible collection's
modules: two devices, records as relvanta-fleet --json writes them, and
every call written down, so a test sees what a module asked for without a
network.

    RV_FAKE_FLEET_CALLS  file each call's arguments are appended to (one JSON
                         list a line)
    RV_FAKE_FLEET_FAIL   MAC address of a device whose work fails (exit 1)
    RV_FAKE_FLEET_AHEAD  MAC address of a device whose clock is an hour ahead
    RV_FAKE_FLEET_DOUBTFUL MAC address of a device the scan marks doubtful
    RV_FAKE_FLEET_TWIN   MAC address of a device that answers with the first
                         device's name, so that the name names two devices
    RV_FAKE_FLEET_EMPTY  set: no device answers
    RV_FAKE_FLEET_LINGER seconds a status run goes on after reading the
                         clocks, as it does while it tries another device
    RV_FAKE_FLEET_BROKEN exit status of a run that writes no JSON document,
                         only its reason on standard error
    RV_FAKE_FLEET_BROKEN_COMMAND the only command RV_FAKE_FLEET_BROKEN breaks
                         (unset: every command)
    RV_FAKE_FLEET_REKEY  MAC address of a device configure gives a new address
                         and a new key
    RV_FAKE_FLEET_FORMAT the document's "format", as JSON (1 unless told;
                         "none" leaves it out)

configure refuses, as the program does, a plan whose first row is not its
columns (an encrypted file, say).

As the program does, it takes every word after "--" as the file or a device,
never as an option; it refuses a name that names several devices (exit 2)
and one that no device answered as, or --all when none answered (exit 5).
A firmware load with --wait or --expect-version, and a reboot with --wait,
report the version each device came back running.
"""
import datetime
import json
import os
import sys
import time

DEVICES = [
    {'DevName': 'Lobby', 'IPAddr': '198.18.1.1', 'MacAddr': '02:52:56:22:10:01', 'FirmWareVer': '2.07.3'},
    {'DevName': 'Dock', 'IPAddr': '198.18.1.2', 'MacAddr': '02:52:56:22:10:02', 'FirmWareVer': '2.08.0'},
]
COMMANDS = ('scan', 'status', 'firmware', 'set-time', 'reboot', 'get-log', 'configure')
VALUED = ('--plan', '--output', '--jobs', '--interface', '--retries', '--expect-version',
          '--prove-within')
BROKEN_REASON = 'relvanta-fleet: cannot enter the data folder'


def record(device, result, **more):
    r = dict(device, Result=result, Reason='', Tries=1, File='', Bytes=0, Seconds=0.1)
    r.update(more)
    return r


def main(argv):
    with open(os.environ['RV_FAKE_FLEET_CALLS'], 'a') as calls:
        calls.write(json.dumps(argv) + '\n')
    broken_command = os.environ.get('RV_FAKE_FLEET_BROKEN_COMMAND')
    if os.environ.get('RV_FAKE_FLEET_BROKEN') and (not broken_command or broken_command in argv):
        print(BROKEN_REASON, file=sys.stderr)
        return int(os.environ['RV_FAKE_FLEET_BROKEN'])
    # The options, and the words: the command, firmware's file, the devices.
    options, words, rest = {}, [], list(argv)
    while rest:
        word = rest.pop(0)
        if word == '--':
            words += rest
            break
        if word in VALUED:
            options[word] = rest.pop(0)
        elif word.startswith('-'):
            options[word] = True
        else:
            words.append(word)
    command, named = words[0], words[1:]
    if command == 'firmware':
        named = named[1:]
    failing = os.environ.get('RV_FAKE_FLEET_FAIL', '')
    devices = [] if os.environ.get('RV_FAKE_FLEET_EMPTY') else [dict(d) for d in DEVICES]
    for d in devices:
        if d['MacAddr'] == os.environ.get('RV_FAKE_FLEET_TWIN'):
            d['DevName'] = DEVICES[0]['DevName']
    if command == 'configure':
        with open(options['--plan'], errors='replace') as plan:
            first = plan.readline().strip()
        if first.split(',')[0] != 'MacAddr':
            print("relvanta-fleet: row 1 of the plan: no column MacAddr (the first is '%s')"
                  % first.split(',')[0], file=sys.stderr)
            return 2
    names = lambda d, n: n in (d['DevName'], d['IPAddr'], d['MacAddr'])
    everything = '--all' in options or command == 'scan' or (command == 'configure' and not named)
    chosen = [d for d in devices if everything or any(names(d, n) for n in named)]
    if command not in ('scan', 'configure'):
        unanswered = ["relvanta-fleet: no device '%s' answered the scan" % n
                      for n in named if not any(names(d, n) for d in devices)]
        if not chosen and not unanswered:
            unanswered.append('relvanta-fleet: no device answered the scan')
        ambiguous = ["relvanta-fleet: '%s' names more than one device" % n
                     for n in named if sum(names(d, n) for d in devices) > 1]
        if unanswered or ambiguous:
            print('\n'.join(unanswered + ambiguous), file=sys.stderr)
            return 2 if ambiguous else 5
    records = []
    for d in chosen:
        if command == 'scan':
            doubtful = d['MacAddr'] == os.environ.get('RV_FAKE_FLEET_DOUBTFUL')
            records.append(record(d, 'doubtful' if doubtful else 'answered',
                                  Problems='same IP address as another device' if doubtful else ''))
        elif d['MacAddr'] == failing:
            records.append(record(d, 'failed', Reason='no answer', Tries=3))
        elif command == 'status':
            now = datetime.datetime.now()
            if d['MacAddr'] == os.environ.get('RV_FAKE_FLEET_AHEAD'):
                now += datetime.timedelta(hours=1)
            records.append(record(d, 'done', Time=now.strftime('%H:%M:%S'), Date=now.strftime('%m/%d/%Y')))
        elif command == 'get-log':
            folder = options['--output']
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, d['MacAddr'].replace(':', '').upper() + '.Log')
            with open(path, 'w') as f:
                f.write('log of %s\n' % d['DevName'])
            records.append(record(d, 'done', File=path))
        elif command == 'configure':
            changes = ['DevName: %s -> %s 2' % (d['DevName'], d['DevName'])]
            if d['MacAddr'] == os.environ.get('RV_FAKE_FLEET_REKEY'):
                changes += ['IPAddr: %s -> 198.18.1.20' % d['IPAddr'], 'Key: changes (new)']
            records.append(record(d, 'would change' if '--dry-run' in options else 'done',
                                  Changes=changes))
        elif command in ('firmware', 'reboot') and ('--wait' in options or '--expect-version' in options):
            records.append(record(d, 'done', FirmWareVer=options.get('--expect-version', d['FirmWareVer'])))
        else:
            records.append(record(d, 'done'))
    if command == 'status' and os.environ.get('RV_FAKE_FLEET_LINGER'):
        time.sleep(float(os.environ['RV_FAKE_FLEET_LINGER']))
    failed = sum(r['Result'] == 'failed' for r in records)
    summary = {'devices': len(records), 'succeeded': len(records) - failed, 'failed': failed,
               'stopped': 0, 'not_started': 0,
               'doubtful': sum(r['Result'] == 'doubtful' for r in records)}
    document = {'format': 1, 'command': command, 'devices': records, 'summary': summary}
    form = os.environ.get('RV_FAKE_FLEET_FORMAT')
    if form == 'none':
        del document['format']
    elif form:
        document['format'] = json.loads(form)
    print(json.dumps(document))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
