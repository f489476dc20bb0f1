#!/usr/bin/python
# Commissions the segment's door-lock controllers from a plan through
# relvanta-fleet configure --plan.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: configure
short_description: Commissions door-lock controllers from a plan
description:
  - Applies a plan (the CSV that C(relvanta-fleet plan) writes, with the columns MacAddr,
    SerialNum, DevName, IPAddr, SubnetMask, Gateway, DHCP, CMDPort, Encryption, Key) to the
    devices of the managed workstation's segment with C(relvanta-fleet configure --plan).
  - Reports C(changed) only when a device was changed; rows whose device already
    matches are "unchanged".
  - In check mode it runs the plan with C(--dry-run) and returns each device's
    differences (C(changes)); nothing is sent to any device.
  - A refused plan (a fault in some row) fails the task before anything is sent,
    with relvanta-fleet's "row N" messages.
version_added: 1.0.0
author: Relvanta Systems
extends_documentation_fragment:
  - relvanta.doorlock.fleet
options:
  plan:
    description:
      - The plan file, on the controller. It is copied to the workstation for the
        run and removed again.
    type: path
    required: true
  devices:
    description:
      - The plan rows to apply, each by its device's name, IP address or MAC
        address. Empty for every row of the plan.
    type: list
    elements: str
    default: []
attributes:
  check_mode:
    support: full
'''

EXAMPLES = r'''
- name: Commission the building from its plan
  relvanta.doorlock.configure:
    plan: plans/{{ inventory_hostname }}.csv

- name: Show what the plan would change, without changing it
  relvanta.doorlock.configure:
    plan: plans/{{ inventory_hostname }}.csv
  check_mode: true
  register: would
'''

RETURN = r'''
changes:
  description:
    - "Each device the plan changes (or, in check mode, would change), with its
      C(Changes), the fields that differ as texts C(Field: old -> new)."
  returned: always
  type: list
  elements: dict
devices:
  description: The records of C(relvanta-fleet configure --json).
  returned: always
  type: list
  elements: dict
failed_devices:
  description: Each device that failed, with its Result and Reason.
  returned: failure
  type: list
  elements: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


def main():
    module = AnsibleModule(
        argument_spec=rv.argument_spec(plan=dict(type='path', required=True),
                                       devices=dict(type='list', elements='str', default=[])),
        supports_check_mode=True)

    def body(f):
        arguments = ['--plan', module.params['plan']]
        if module.check_mode:
            arguments.append('--dry-run')
        run = f.run('configure', arguments + module.params['devices'])
        changing = 'would change' if module.check_mode else 'done'
        changes = [rv.brief(r, 'Result', 'Changes') for r in run.records
                   if r.get('Result') == changing]
        rv.finish(module, run, bool(changes), changes=changes)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
