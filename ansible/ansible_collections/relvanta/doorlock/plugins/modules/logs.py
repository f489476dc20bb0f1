#!/usr/bin/python
# Fetches the event logs of the segment's door-lock controllers through
# relvanta-fleet get-log; its action brings them to the controller.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: logs
short_description: Fetches door-lock controllers' event logs to the controller
description:
  - Fetches the event log of each chosen device with C(relvanta-fleet get-log) into
    a temporary folder on the workstation, and copies each log to C(dest) on the
    controller, in a subfolder named after the inventory host, one file per device
    named after the 12 hexadecimal digits of its MAC address (C(025256221001.Log)).
  - Reports C(changed) only when a log differs from the one already at C(dest)
    (or there was none); a log that is the same is left as it is.
  - The logs are kept private on the controller, as relvanta-fleet keeps them;
    the folders it makes (C(dest), C(dest)/<inventory_hostname>/) are 0700 and
    each log is 0600. Folders already there keep their modes.
  - Under C(become) the logs, which relvanta-fleet wrote private to the become
    user, come through M(ansible.builtin.slurp), as M(ansible.builtin.fetch)
    brings files it cannot read directly.
  - In check mode it only scans (fetching a log asks the device for it), so it cannot
    tell which logs differ; it lists every chosen device in C(would_fetch) and
    reports C(changed) when there is one.
version_added: 1.0.0
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
  - relvanta.doorlock.fleet.DEVICES
options:
  dest:
    description:
      - The folder on the controller the logs go to; each host's logs land in
        C(dest)/<inventory_hostname>/. Made, with mode 0700, when missing.
      - A relative path is taken from the playbook's folder (or the role's), as
        M(ansible.builtin.fetch) takes its C(dest); C(~) is the controller user's home.
    type: path
    required: true
  output:
    description:
      - The folder on the workstation the logs are fetched into. The action sets
        it to a temporary folder of the task's own; leave it unset.
    type: path
attributes:
  check_mode:
    support: full
    details: Only the scan is sent; every chosen device is reported as one whose log a run would fetch.
  diff_mode:
    support: none
  platform:
    platforms: posix
  action:
    description: Has an action plugin, which does part of the work on the controller.
    support: full
    details: The action plugin brings the logs to the controller.
'''

EXAMPLES = r'''
- name: Every controller's event log to logs/<host>/ on the controller
  relvanta.doorlock.logs:
    all: true
    dest: "{{ playbook_dir }}/logs"
'''

RETURN = r'''
logs:
  description: Each log fetched, with DevName, IPAddr, MacAddr, its file name C(name),
    C(checksum) (SHA-1), and on the controller C(dest) (its path) and C(changed).
  returned: success or failure of some devices
  type: list
  elements: dict
would_fetch:
  description: In check mode, the devices whose logs a run would fetch.
  returned: check mode
  type: list
  elements: dict
devices:
  description:
    - The records of C(relvanta-fleet get-log --json); the C(File) of each log
      fetched is its path on the controller, since the workstation's temporary
      folder is removed when the task ends.
  returned: when not in check mode
  type: list
  elements: dict
failed_devices:
  description: Each device whose log did not come, with its Result and Reason.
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

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv


def main():
    module = AnsibleModule(
        argument_spec=rv.argument_spec(rv.DEVICE_ARGS, dest=dict(type='path', required=True),
                                       output=dict(type='path')),
        supports_check_mode=True, **rv.DEVICE_CHOICE)
    wanted = rv.device_choice(module)

    def body(f):
        if module.check_mode:
            chosen = rv.scanned_choice(module, f, wanted)
            module.exit_json(changed=bool(chosen), would_fetch=[rv.brief(r) for r in chosen],
                             logs=[])
        output = module.params['output']
        if not output:
            module.fail_json(msg='output (a folder on the workstation) is not set')
        run = f.run('get-log', wanted, all=module.params['all'], output=output)
        logs = []
        for record in run.records:
            if record.get('Result') != 'done' or not record.get('File'):
                continue
            path = record['File']
            if not os.path.isabs(path):
                path = os.path.join(f.cwd or os.getcwd(), path)
            entry = rv.brief(record)
            entry.update(path=path, name=os.path.basename(path), checksum=module.sha1(path))
            logs.append(entry)
        # Whether the logs differ from those at dest is the action's to tell.
        rv.finish(module, run, False, logs=logs)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
