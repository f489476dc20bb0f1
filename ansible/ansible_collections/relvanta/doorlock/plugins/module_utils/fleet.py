# Runs relvanta-fleet on the managed workstation and reads its JSON
# document: the one place where the collection's modules meet the program.
# The modules hold no protocol code; everything that reaches a device goes
# through relvanta-fleet.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import re

# Exit statuses of relvanta-fleet.
SUCCEEDED = 0
SOME_FAILED = 1
BAD_CALL = 2
SCAN_FAILED = 3
OUTPUT_FAILED = 4
NO_ANSWER = 5
STOPPED = 130

# The Results of a device whose work did not succeed.
FAILED_RESULTS = ('failed', 'stopped', 'not started')

STATUS_TEXTS = {
    BAD_CALL: 'wrong call or bad input; nothing was sent',
    SCAN_FAILED: 'the scan could not run (port held or adapter missing)',
    OUTPUT_FAILED: 'the result could not be written',
    NO_ANSWER: 'no device answered the scan as named; nothing was sent',
    STOPPED: 'the run was stopped',
}

# The options every module of the collection takes, as the program does.
COMMON_ARGS = dict(
    data_folder=dict(type='bool', default=False),
    interface=dict(type='str', default=''),
    working_folder=dict(type='path', default=''),
    executable=dict(type='path', default='relvanta-fleet'),
)

# The options of the modules that work chosen devices.  devices and all
# have no default, so that required_one_of sees whether either was given.
DEVICE_ARGS = dict(
    devices=dict(type='list', elements='str'),
    all=dict(type='bool'),
    retries=dict(type='int'),
    jobs=dict(type='int'),
    force=dict(type='bool', default=False),
)

# How those modules' devices and all go together: one of them, never both.
DEVICE_CHOICE = dict(required_one_of=[('devices', 'all')], mutually_exclusive=[('devices', 'all')])

# The options of a module that go to every command but the scan as they
# are, when the module has them (None: relvanta-fleet's own default).
WORK_OPTIONS = ('retries', 'jobs', 'force')


def argument_spec(*extra, **more):
    """The common options, joined with the module's own."""
    options = dict(COMMON_ARGS)
    for part in extra:
        options.update(part)
    options.update(more)
    return options


def device_choice(module):
    """Fails the task unless exactly one of devices and all is given."""
    devices = module.params['devices'] or []
    if bool(devices) == bool(module.params['all']):
        module.fail_json(msg="give either devices (names, IP or MAC addresses) or all: true")
    return devices


class FleetError(Exception):
    """relvanta-fleet did not run, or wrote no document the collection reads."""

    def __init__(self, msg, **result):
        super(FleetError, self).__init__(msg)
        self.msg = msg
        self.result = result


class FleetRun(object):
    """One run of relvanta-fleet: its command line, exit status, records,
    summary and standard error."""

    def __init__(self, command, argv, rc, records, summary, stderr):
        self.command = command
        self.argv = argv
        self.rc = rc
        self.records = records
        self.summary = summary
        self.stderr = stderr

    def failed_records(self):
        return [r for r in self.records if r.get('Result') in FAILED_RESULTS]

    def outcome(self):
        """What a failed task carries of the run, so that the program's own
        reason is never lost."""
        return dict(rc=self.rc, stderr=self.stderr, cmd=self.argv)


def flag(option):
    return lambda value: [option] if value else []


def valued(option):
    return lambda value: [option, str(value)] if value not in (None, '') else []


# How each part of a call becomes words of relvanta-fleet's command line, in
# the order they go there.  The firmware file and the device words come
# last, after "--", so that no word of a device list is taken as an option
# (a device list of "--all" names a device called --all).
ARGUMENT_FORMATS = (
    ('data_folder', flag('--data-folder')),
    ('interface', valued('--interface')),
    ('command', lambda command: [command, '--json']),
    ('all', flag('--all')),
    ('plan', valued('--plan')),
    ('dry_run', flag('--dry-run')),
    ('output', valued('--output')),
    ('jobs', valued('--jobs')),
    ('retries', valued('--retries')),
    ('force', flag('--force')),
    ('expect_version', valued('--expect-version')),
    ('wait', flag('--wait')),
    ('prove_within', valued('--prove-within')),
    ('words', lambda words: ['--'] + list(words) if words else []),
)


def command_line(executable, **parts):
    """relvanta-fleet's argument list for a call's PARTS (ARGUMENT_FORMATS'
    names); words is the firmware file and the devices."""
    unknown = set(parts) - set(dict(ARGUMENT_FORMATS))
    if unknown:
        raise ValueError('no format for %s' % ', '.join(sorted(unknown)))
    argv = [executable]
    for name, words_of in ARGUMENT_FORMATS:
        argv += words_of(parts.get(name))
    return argv


class Fleet(object):
    """Calls relvanta-fleet with an argument list, never through a shell."""

    def __init__(self, module):
        self.module = module
        params = module.params
        executable = params['executable']
        if os.sep not in executable:
            executable = module.get_bin_path(executable, required=True)
        self.executable = executable
        self.common = dict(data_folder=params['data_folder'], interface=params['interface'])
        self.work = dict((name, params[name]) for name in WORK_OPTIONS if name in params)
        # Both name the folder relvanta-fleet keeps its files in.  Told by
        # their values, not by their presence, so that module_defaults may
        # give a working_folder of '' to every task.
        if params['data_folder'] and params['working_folder']:
            raise FleetError('data_folder and working_folder exclude each other: relvanta-fleet '
                             'keeps its files in one folder (give working_folder, or '
                             'data_folder: true for the remote user\'s data folder)')
        self.cwd = params['working_folder'] or None
        if self.cwd and not os.path.exists(self.cwd):
            raise FleetError('working_folder %s does not exist on the workstation; the modules '
                             'do not make it (make it first, for example with ansible.builtin.file '
                             'and state: directory)' % self.cwd)
        if self.cwd and not os.path.isdir(self.cwd):
            raise FleetError('working_folder %s is not a folder' % self.cwd)

    def run(self, command, devices=(), file=None, **options):
        """Runs COMMAND with --json, its OPTIONS (ARGUMENT_FORMATS' names),
        its FILE and DEVICES; a FleetRun, or FleetError when the program gave
        no result (exit status 2, 3, 4, 5, 130, or no JSON document)."""
        words = ([file] if file else []) + list(devices)
        if command != 'scan':
            options = dict(self.work, **options)
        argv = command_line(self.executable, command=command, words=words,
                            **dict(self.common, **options))
        rc, out, err = self.module.run_command(argv, cwd=self.cwd)
        err = err.strip()
        # With all, no device answering is a segment without devices, which
        # leaves nothing to do.
        if rc == NO_ANSWER and options.get('all'):
            return FleetRun(command, argv, SUCCEEDED, [], dict(devices=0), err)
        if rc == NO_ANSWER:
            # A device named may be restarting, or off the segment: no
            # wrong call, and said as plainly as the program says it.
            raise FleetError('no device answered the scan: relvanta-fleet %s (exit status %d)%s'
                             % (command, rc, ': ' + err if err else ''),
                             rc=rc, stderr=err, cmd=argv)
        if rc not in (SUCCEEDED, SOME_FAILED):
            raise FleetError('relvanta-fleet %s: %s (exit status %d)%s'
                             % (command, STATUS_TEXTS.get(rc, 'failed'), rc,
                                ': ' + err if err else ''),
                             rc=rc, stderr=err, cmd=argv)
        try:
            records, summary = parse_document(out, command)
        except FleetError as e:
            e.result.update(rc=rc, stderr=err, cmd=argv)
            raise
        return FleetRun(command, argv, rc, records, summary, err)

    def scan(self):
        """The scan: its devices, each with the fields of its Response."""
        return self.run('scan')


# The forms of relvanta-fleet's JSON document (its "format") the modules
# read.  A form raised by a later program may mean other things by the same
# fields, so any other is refused rather than read.
KNOWN_FORMATS = (1,)


def parse_document(text, command):
    """The records and the summary of relvanta-fleet's JSON document."""
    try:
        document = json.loads(text)
    except ValueError:
        raise FleetError('relvanta-fleet %s wrote no JSON document' % command,
                         stdout=text[:2000])
    form = document.get('format') if isinstance(document, dict) else None
    if form not in KNOWN_FORMATS or isinstance(form, bool):
        raise FleetError('relvanta-fleet %s wrote a JSON document of format %s, which this '
                         'collection does not read (it reads format %s); install relvanta-fleet '
                         'and the collection relvanta.doorlock of one release'
                         % (command, json.dumps(form) if form is not None else 'none',
                            ', '.join(str(f) for f in KNOWN_FORMATS)),
                         stdout=text[:2000])
    if not isinstance(document.get('devices'), list):
        raise FleetError('relvanta-fleet %s wrote a document without devices' % command,
                         stdout=text[:2000])
    return document['devices'], document.get('summary', {})


def same_mac(a, b):
    """Whether two texts are one MAC address, however its bytes are
    separated (02:52:56:22:10:01, 02-52-56-22-10-01, 025256221001)."""
    digits = [re.sub(r'[:-]', '', text.lower()) for text in (a, b)]
    return bool(digits[0]) and digits[0] == digits[1]


def matches(record, wanted):
    """Whether a record is the device a person named by name, IP or MAC."""
    return (wanted == record.get('DevName') or wanted == record.get('IPAddr')
            or same_mac(wanted, record.get('MacAddr', '')))


def choose(records, wanted, all_devices):
    """The records chosen by names, IPs or MACs (or all), in their order;
    the words that matched no record, and those that matched more than one."""
    if all_devices:
        return list(records), [], []
    chosen = [r for r in records if any(matches(r, w) for w in wanted)]
    counts = [(w, sum(1 for r in records if matches(r, w))) for w in wanted]
    missing = [w for w, count in counts if count == 0]
    ambiguous = [w for w, count in counts if count > 1]
    return chosen, missing, ambiguous


def check_named(module, run, wanted, missing_text):
    """The records of RUN the task's words name, in order; the task fails,
    as relvanta-fleet refuses such a call, when a word names no device
    (MISSING_TEXT, with the words) or more than one."""
    chosen, missing, ambiguous = choose(run.records, wanted, module.params.get('all'))
    faults = []
    if missing:
        faults.append(missing_text % ', '.join(missing))
    if ambiguous:
        faults.append('%s names more than one device' % ', '.join(ambiguous))
    if faults:
        fail(module, '; '.join(faults), run, missing=missing, ambiguous=ambiguous,
             devices=[brief(r) for r in run.records])
    return chosen


def scanned_choice(module, fleet, wanted):
    """The devices of a scan the task names (every one with all), in scan
    order; the task fails when a name matches no device or several."""
    return check_named(module, fleet.scan(), wanted, 'no device answered the scan as %s')


def brief(record, *extra):
    """A device as the results list it: its identity, and the named fields."""
    keys = ('DevName', 'IPAddr', 'MacAddr') + extra
    return dict((k, record[k]) for k in keys if k in record)


def fail(module, msg, run, **result):
    """Fails the task with what it carries of RUN (rc, stderr, cmd)."""
    result.update(run.outcome())
    module.fail_json(msg=msg, **result)


def finish(module, run, changed, **result):
    """Ends the task: failed, with the per-device list, when some device
    failed; otherwise with the result."""
    result.setdefault('devices', run.records)
    result['summary'] = run.summary
    result['rc'] = run.rc
    failed = run.failed_records()
    if run.rc != SUCCEEDED or failed:
        fail(module, 'relvanta-fleet %s: %d of %d devices failed'
             % (run.command, len(failed), len(run.records)), run,
             changed=changed, failed_devices=[brief(r, 'Result', 'Reason') for r in failed],
             **result)
    module.exit_json(changed=changed, **result)


def run_module(module, body):
    """Runs the module's BODY(fleet), turning a FleetError into a failed task."""
    try:
        body(Fleet(module))
    except FleetError as e:
        module.fail_json(msg=e.msg, **e.result)
