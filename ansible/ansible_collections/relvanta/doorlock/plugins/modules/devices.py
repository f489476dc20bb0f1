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
version_added: 1.0.0
author: Relvanta Systems
extends_documentation_fragment:
  - relvanta.doorlock.fleet
options:
  status:
    description:
      - Also read the nineteen status fields of every device found. A status
        request goes to each device, so in check mode it is left out.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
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
    - With C(status), the status fields too, keyed by their panel labels.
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
    call, 3 the scan could not run, 4 the output could not be written, 130 stopped).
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

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


def main():
    module = AnsibleModule(argument_spec=rv.argument_spec(status=dict(type='bool', default=False)),
                           supports_check_mode=True)

    def body(f):
        scan = f.run('scan')
        devices = scan.records
        if module.params['status'] and devices and not module.check_mode:
            status = f.run('status', all=True)
            fields = dict((r.get('MacAddr'), r) for r in status.records)
            devices = [dict(fields.get(d.get('MacAddr'), {}), **d) for d in devices]
            if status.rc != rv.SUCCEEDED:
                rv.finish(module, status, False, ansible_facts=dict(doorlock_devices=devices))
        module.exit_json(changed=False, devices=devices, summary=scan.summary,
                         ansible_facts=dict(doorlock_devices=devices))

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
