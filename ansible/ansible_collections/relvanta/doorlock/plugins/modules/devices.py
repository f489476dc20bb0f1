#!/usr/bin/python
# The segment's door-lock controllers as the workstation's scan finds them,
# as a task result and as facts.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: devices
short_description: Lists the door-lock controllers on a workstation's segment
description:
  - Scans the segment of the managed workstation with C(relvanta-fleet scan --json)
    and returns every device that answered, with each field of its Response.
  - With C(status), reads each device's status too (C(relvanta-fleet status)).
  - It never changes anything, so it reports C(changed=false).
  - Sets the fact C(doorlock_devices) to the same list.
  - The result has the same keys whether the task succeeds or fails.
version_added: 1.0.0
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
options:
  status:
    description:
      - Also read the nineteen status fields of every device found. A status
        request goes to each device, so in check mode it is left out.
      - A device whose status cannot be read fails alone, it stays in C(devices)
        without status fields and is listed in C(failed_devices); the task is ok,
        with a warning, since the scan and the other devices' status were read.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    details: The scan runs as in a run; the status, which asks each device, is left out.
  diff_mode:
    support: none
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: Find the site's controllers
  relvanta.doorlock.devices:
    interface: eth1
  register: found

- name: Show their names and firmware versions
  ansible.builtin.debug:
    msg: "{{ found.devices | map(attribute='DevName')
              | zip(found.devices | map(attribute='FirmWareVer')) }}"
'''

RETURN = r'''
devices:
  description:
    - One entry per device the scan found, with the fields of C(relvanta-fleet scan --json)
      (C(DevName), C(IPAddr), C(MacAddr), C(FirmWareVer), C(Result) ("answered" or
      "doubtful"), C(Problems), C(Adapter) and the other Response fields).
    - With C(status), the status fields too, keyed by their panel labels, and
      C(status_read) (whether they were read) and C(status_reason) (why not,
      empty when read). A device whose status was not read has no status fields.
  returned: always
  type: list
  elements: dict
failed_devices:
  description:
    - Each device whose status could not be read, with C(DevName), C(IPAddr),
      C(MacAddr), C(Result) and C(Reason); empty without C(status) or when every
      status was read.
  returned: always
  type: list
  elements: dict
summary:
  description: The summary relvanta-fleet wrote.
  returned: always
  type: dict
ansible_facts:
  description: C(doorlock_devices), the same list as C(devices).
  returned: always
  type: dict
rc:
  description: relvanta-fleet's exit status (0 all succeeded, 1 some device failed, 2 a wrong
    call, 3 the scan could not run, 4 the output could not be written, 5 no device answered
    the scan as named, 130 stopped).
  returned: with C(status), the status run's; when relvanta-fleet ran and the task failed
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

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


def with_status(devices, status):
    """DEVICES, each with its status fields when STATUS read them, and
    status_read and status_reason saying whether it did; the devices whose
    status was not read, as failed_devices lists them."""
    records = dict((r.get('MacAddr'), r) for r in status.records)
    merged, unread = [], []
    for device in devices:
        record = records.get(device.get('MacAddr'), {})
        read = record.get('Result') == 'done'
        entry = dict(record if read else {}, **device)
        entry['status_read'] = read
        entry['status_reason'] = '' if read else (record.get('Reason') or record.get('Result')
                                                  or 'relvanta-fleet status wrote no record of it')
        merged.append(entry)
        if not read:
            unread.append(dict(rv.brief(device), Result=record.get('Result', 'failed'),
                               Reason=entry['status_reason']))
    return merged, unread


def main():
    module = AnsibleModule(argument_spec=rv.argument_spec(status=dict(type='bool', default=False)),
                           supports_check_mode=True)

    def end(devices, summary, unread, **result):
        """Ends the task with the same keys whether it failed or not."""
        ending = module.fail_json if result.get('msg') else module.exit_json
        ending(changed=False, devices=devices, summary=summary, failed_devices=unread,
               ansible_facts=dict(doorlock_devices=devices), **result)

    def body(f):
        try:
            scan = f.run('scan')
        except rv.FleetError as e:
            end([], {}, [], msg=e.msg, **e.result)
        devices, unread = scan.records, []
        if not (module.params['status'] and devices and not module.check_mode):
            end(devices, scan.summary, [])
        try:
            status = f.run('status', all=True)
        except rv.FleetError as e:
            # No device's status was read: each fails with the program's
            # reason, and the task with them.
            devices = [dict(d, status_read=False, status_reason=e.msg) for d in devices]
            unread = [dict(rv.brief(d), Result='failed', Reason=e.msg) for d in devices]
            end(devices, scan.summary, unread, msg=e.msg, **e.result)
        devices, unread = with_status(devices, status)
        if unread:
            module.warn('the status of %d of %d devices could not be read: %s'
                        % (len(unread), len(devices),
                           ', '.join('%s (%s)' % (d.get('DevName') or d.get('MacAddr'), d['Reason'])
                                     for d in unread)))
        end(devices, scan.summary, unread, rc=status.rc)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
