#!/usr/bin/python
# Sets the clocks of the segment's door-lock controllers that are off by more
# than a tolerance to the workstation's, through relvanta-fleet status and
# set-time.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: clock
short_description: Sets door-lock controllers' clocks to the workstation's
description:
  - Reads each chosen device's clock with C(relvanta-fleet status) and sets the
    clocks that are off from the workstation's local time by more than
    C(tolerance) seconds with C(relvanta-fleet set-time).
  - relvanta-fleet's status records do not say when each device was read, only
    that it was during the status run; a clock is set only when it is off by more
    than C(tolerance) from every instant of that run, so a device read early in a
    long run (with tries for other devices) is not taken for one that is late.
  - A device whose status cannot be read fails alone; the clocks of the others
    are set all the same, and the task fails listing it in C(failed_devices).
  - Reports C(changed) only when a clock was set, so a second run changes nothing.
  - In check mode it only scans (a status request would reach the devices), so it
    cannot tell which clocks are off; it lists every chosen device in C(would_check)
    and reports C(changed) when there is one.
version_added: 1.0.0
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
  - relvanta.doorlock.fleet.DEVICES
options:
  tolerance:
    description: How many seconds a device's clock may be off before it is set.
    type: int
    default: 10
attributes:
  check_mode:
    support: full
    details: Only the scan is sent; every chosen device is reported as one a run would read and set when off.
  diff_mode:
    support: none
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: Clocks of every controller within 10 s of the workstation's
  relvanta.doorlock.clock:
    all: true
'''

RETURN = r'''
set:
  description: The devices whose clock was set, each with its offset in seconds before.
  returned: success or failure of some devices
  type: list
  elements: dict
clocks:
  description: Each chosen device whose status was read, with its clock (Time, Date)
    and its offset from the workstation's clock in seconds (positive when ahead),
    the least it can be given that the device was read during the status run;
    C(offset) is null when the clock did not read as one.
  returned: when not in check mode
  type: list
  elements: dict
would_check:
  description: In check mode, the devices a run would read and set when off.
  returned: check mode
  type: list
  elements: dict
devices:
  description: The records of C(relvanta-fleet status --json).
  returned: when not in check mode
  type: list
  elements: dict
summary:
  description: The summary of the status run.
  returned: when not in check mode
  type: dict
failed_devices:
  description: Each device whose status could not be read or whose clock could not
    be set, with its Result and Reason.
  returned: failure
  type: list
  elements: dict
rc:
  description: relvanta-fleet's exit status (0 all succeeded, 1 some device failed, 2 a wrong
    call, 3 the scan could not run, 4 the output could not be written, 5 no device answered
    the scan as named, 130 stopped).
  returned: when relvanta-fleet ran and the task failed, and after a run of a device command
  type: int
stderr:
  description: relvanta-fleet's standard error.
  returned: failure after relvanta-fleet ran
  type: str
cmd:
  description: The argument list relvanta-fleet ran with.
  returned: failure after relvanta-fleet ran
  type: list
  elements: str
'''

import datetime

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


def device_clock(record):
    """The device's clock from its status record (Time HH:MM:SS, Date
    MM/DD/YYYY), or None when it does not read as one."""
    try:
        shown = '%s %s' % (record.get('Date', ''), record.get('Time', ''))
        return datetime.datetime.strptime(shown, '%m/%d/%Y %H:%M:%S')
    except ValueError:
        return None


def offset_bounds(shown, began, ended):
    """The least and the greatest offset in seconds a clock that showed
    SHOWN can have: it was read at some instant of the status run (from
    BEGAN to ENDED), and it shows whole seconds."""
    return ((shown - ended).total_seconds(),
            (shown - began).total_seconds() + 1)


def nearest_offset(bounds):
    """The offset within BOUNDS nearest to none, in whole seconds."""
    low, high = bounds
    if low > 0:
        return int(round(low))
    if high < 0:
        return int(round(high))
    return 0


def main():
    module = AnsibleModule(
        argument_spec=rv.argument_spec(rv.DEVICE_ARGS, tolerance=dict(type='int', default=10)),
        supports_check_mode=True, **rv.DEVICE_CHOICE)
    wanted = rv.device_choice(module)
    tolerance = module.params['tolerance']

    def body(f):
        if module.check_mode:
            chosen = rv.scanned_choice(module, f, wanted)
            module.exit_json(changed=bool(chosen), would_check=[rv.brief(r) for r in chosen])
        # relvanta-fleet's records do not say when each device was read,
        # only that it was during the run; a clock counts as off only when
        # it is off by more than the tolerance from every instant of the
        # run, so a device read early in a long run is not set every time.
        began = datetime.datetime.now()
        status = f.run('status', wanted, all=module.params['all'])
        ended = datetime.datetime.now()
        clocks, off = [], []
        for record in status.records:
            if record.get('Result') != 'done':
                continue
            shown = device_clock(record)
            entry = rv.brief(record, 'Time', 'Date')
            entry['offset'] = None
            if shown is not None:
                bounds = offset_bounds(shown, began, ended)
                entry['offset'] = nearest_offset(bounds)
            clocks.append(entry)
            if shown is None or bounds[0] > tolerance or bounds[1] < -tolerance:
                off.append(entry)
        # A device whose status could not be read fails alone: the others'
        # clocks are set all the same.
        failed = [rv.brief(r, 'Result', 'Reason') for r in status.failed_records()]
        run, done = None, set()
        if off:
            run = f.run('set-time', [e['MacAddr'] for e in off])
            done = set(r.get('MacAddr') for r in run.records if r.get('Result') == 'done')
            failed += [rv.brief(r, 'Result', 'Reason') for r in run.failed_records()]
        result = dict(changed=bool(done), clocks=clocks, set=[e for e in off if e['MacAddr'] in done],
                      devices=status.records, summary=status.summary)
        ended_badly = [r for r in (status, run) if r and (r.rc != rv.SUCCEEDED or r.failed_records())]
        if failed or ended_badly:
            last = ended_badly[-1] if ended_badly else status
            rv.fail(module, 'relvanta-fleet clock: %d of %d devices failed'
                    % (len(failed), len(status.records)), last, failed_devices=failed, **result)
        module.exit_json(rc=(run or status).rc, **result)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
