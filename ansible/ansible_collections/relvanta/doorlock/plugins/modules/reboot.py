#!/usr/bin/python
# Restarts the chosen door-lock controllers of the segment through
# relvanta-fleet reboot.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: reboot
short_description: Restarts door-lock controllers
description:
  - Restarts the chosen devices of the managed workstation's segment with
    C(relvanta-fleet reboot), as the monitor's ReBoot does.
  - As M(ansible.builtin.reboot) does, the task waits until each device
    restarted answers the scan again (relvanta-fleet's C(reboot --wait)), so that
    the tasks after it find it; a device silent for longer than C(wait_timeout)
    fails. C(wait=false) ends the task once the ReBoots are sent.
  - A restart is always a change, so the module reports C(changed) whenever a
    device was restarted. Keep it out of playbooks that must run without changes
    a second time, or make it conditional (C(when)).
  - In check mode it scans and lists the devices it would restart (C(would_reboot));
    nothing is sent to any device.
version_added: 1.0.0
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
  - relvanta.doorlock.fleet.DEVICES
options:
  wait:
    description: Wait until each device restarted answers the scan again.
    type: bool
    default: true
  wait_timeout:
    description: Seconds each device has, after its ReBoot, to answer the scan again.
    type: int
    default: 120
attributes:
  check_mode:
    support: full
    details: Only the scan is sent; every chosen device is reported as one a run would restart.
  diff_mode:
    support: none
  platform:
    platforms: posix
'''

EXAMPLES = r'''
- name: Firmware to the lobby's controller
  relvanta.doorlock.firmware:
    image: files/RUViRiduz-2.08.0.Hex
    version: 2.08.0
    devices: [Lobby]
  register: firmware_result

- name: Restart the lobby's controller once more after its firmware was loaded
  relvanta.doorlock.reboot:
    devices: [Lobby]
    wait_timeout: 300
  when: firmware_result.loaded | length > 0
'''

RETURN = r'''
rebooted:
  description:
    - The devices restarted (DevName, IPAddr, MacAddr); with C(wait), answering
      again, with the FirmWareVer each came back running.
  returned: success or failure of some devices
  type: list
  elements: dict
would_reboot:
  description: In check mode, the devices a run would restart.
  returned: check mode
  type: list
  elements: dict
devices:
  description: The records of C(relvanta-fleet reboot --json).
  returned: when not in check mode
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


def main():
    module = AnsibleModule(argument_spec=rv.argument_spec(rv.DEVICE_ARGS,
                                                          wait=dict(type='bool', default=True),
                                                          wait_timeout=dict(type='int', default=120)),
                           supports_check_mode=True, **rv.DEVICE_CHOICE)
    wait = module.params['wait']
    wanted = rv.device_choice(module)

    def body(f):
        if module.check_mode:
            chosen = rv.scanned_choice(module, f, wanted)
            module.exit_json(changed=bool(chosen), would_reboot=[rv.brief(r) for r in chosen])
        run = f.run('reboot', wanted, all=module.params['all'], wait=wait,
                    prove_within=module.params['wait_timeout'] if wait else None)
        rebooted = [rv.brief(r, 'FirmWareVer') for r in run.records if r.get('Result') == 'done']
        rv.finish(module, run, bool(rebooted), rebooted=rebooted)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
