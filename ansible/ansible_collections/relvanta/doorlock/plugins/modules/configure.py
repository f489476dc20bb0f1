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
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
options:
  plan:
    description:
      - The plan file, on the controller. It is copied to the workstation for the
        run and removed again.
      - A plan encrypted with C(ansible-vault) is decrypted on its way, as
        M(ansible.builtin.copy) decrypts its source, so the plan's keys need not
        lie in plain text in the playbook's repository. Give the vault password
        as for any vaulted file (C(--ask-vault-password), C(--vault-password-file)).
    type: path
    required: true
  force:
    description:
      - Apply the plan to doubtful devices too, as relvanta-fleet's C(--force) does.
    type: bool
    default: false
  devices:
    description:
      - The plan rows to apply, each by its device's name, IP address or MAC
        address (as the scan finds it). Empty for every row of the plan.
      - A name that is no row's device, or that names two devices, fails the
        task before anything is sent; the rows are checked with a dry run
        first.
    type: list
    elements: str
    default: []
attributes:
  check_mode:
    support: full
    details: relvanta-fleet configure runs with --dry-run and returns each device's differences; nothing is sent to a device.
  diff_mode:
    support: full
    details:
      - With C(--diff), each device the plan changes (or would change) shows its
        fields as they are and as the plan makes them, one line a field.
      - "A key is never shown, before or after; its line only says that it
        changes (C(Key: changed), or C(Key: changed (new)) for a key made anew)."
  platform:
    platforms: posix
  action:
    description: Has an action plugin, which does part of the work on the controller.
    support: full
    details: The plan is copied from the controller by the action plugin.
  vault:
    description: Decrypts files encrypted with ansible-vault.
    support: full
    details: A vaulted plan is decrypted on its way to the workstation.
'''

EXAMPLES = r'''
- name: Commission the building from its plan
  relvanta.doorlock.configure:
    plan: plans/{{ inventory_hostname }}.csv

# A plan with keys, kept encrypted: ansible-vault encrypt plans/north.csv
# and run with --ask-vault-password.  It is decrypted for the run only.
- name: Commission from a vaulted plan
  relvanta.doorlock.configure:
    plan: plans/north.csv
    data_folder: true

# The default key (OVDsDefault.Key, vaulted on the controller) into
# relvanta-fleet's data folder, private to the remote user and kept out of
# the task's output.
- name: The data folder, private to its user
  ansible.builtin.file:
    path: ~/.local/share/relvanta-utility
    state: directory
    mode: "0700"

- name: Deploy the default key
  ansible.builtin.copy:
    src: keys/OVDsDefault.Key
    dest: ~/.local/share/relvanta-utility/OVDsDefault.Key
    mode: "0600"
  no_log: true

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

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


# What the diff shows of a device's key, before and after.
KEY_BEFORE = 'Key: (the current key, not shown)'
KEY_AFTER = 'Key: changed'


def device_diff(record):
    """The diff of one device from its Changes ("Field: old -> new"): a
    line a field before and after; of a key only that it changes."""
    before, after = [], []
    for change in record.get('Changes', []):
        field, values = (change.split(': ', 1) + [''])[:2]
        if field == 'Key':
            before.append(KEY_BEFORE)
            after.append(KEY_AFTER + (' (new)' if values.endswith('(new)') else ''))
            continue
        was, will = (values.split(' -> ', 1) + [''])[:2]
        before.append('%s: %s' % (field, was))
        after.append('%s: %s' % (field, will))
    header = '%s (%s)' % (record.get('DevName', ''), record.get('MacAddr', ''))
    return dict(before_header=header, after_header=header,
                before=''.join(line + '\n' for line in before),
                after=''.join(line + '\n' for line in after))


def main():
    module = AnsibleModule(
        argument_spec=rv.argument_spec(plan=dict(type='path', required=True),
                                       devices=dict(type='list', elements='str', default=[]),
                                       force=dict(type='bool', default=False)),
        supports_check_mode=True)
    wanted = module.params['devices']

    def body(f):
        plan = module.params['plan']
        # Named rows are checked in a dry run first, so that a name that
        # is no row's device, or names two, stops the task before anything
        # is sent.
        if wanted or module.check_mode:
            run = f.run('configure', wanted, plan=plan, dry_run=True)
            rv.check_named(module, run, wanted, 'no row of the plan is for %s')
        if not module.check_mode:
            run = f.run('configure', wanted, plan=plan)
        changing = 'would change' if module.check_mode else 'done'
        changes = [rv.brief(r, 'Result', 'Changes') for r in run.records
                   if r.get('Result') == changing]
        shown = dict(diff=[device_diff(r) for r in changes]) if module._diff else {}
        rv.finish(module, run, bool(changes), changes=changes, **shown)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
