#!/usr/bin/python
# Loads a firmware image into the segment's door-lock controllers that are
# not yet on a version, through relvanta-fleet firmware.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: firmware
short_description: Loads a firmware image into door-lock controllers
description:
  - Loads an Intel HEX firmware image into the chosen devices of the managed
    workstation's segment with C(relvanta-fleet firmware), several at a time.
  - With C(version), a device whose FirmWareVer (from the scan) already equals it
    is left alone, so a second run loads nothing.
  - With C(all), a device the scan marks doubtful is not loaded (unless C(force));
    it is listed in C(doubtful).
  - The task ends only once each device loaded has come back from its restart
    and answers the scan again (relvanta-fleet's C(--wait)), so that the tasks
    after it find it; a device silent for longer than C(wait_timeout) fails.
  - With C(version), each device loaded must also come back from its restart
    answering the scan with FirmWareVer equal to it (relvanta-fleet's
    C(--expect-version)), or it fails with the version it came back running, or
    for its silence.
  - Reports C(changed) only when a device was loaded. Without C(version) every
    chosen device is loaded on every run, and a load that went out whole counts.
  - In check mode it scans and lists the devices it would load (C(would_load));
    nothing is sent to any device.
version_added: 1.0.0
author: Relvanta Systems (@relvanta)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - relvanta.doorlock.fleet
  - relvanta.doorlock.fleet.DEVICES
options:
  image:
    description:
      - The Intel HEX file, on the controller. It is copied to the workstation for
        the run and removed again. relvanta-fleet checks it whole before any device
        is touched.
      - A file encrypted with C(ansible-vault) is decrypted on its way.
    type: path
    required: true
  version:
    description:
      - The version the image carries, as the devices report it in FirmWareVer.
        Devices already on it are left alone, and each device loaded must come
        back running it.
    type: str
  jobs:
    description: How many devices are loaded at a time.
    type: int
    default: 8
  wait_timeout:
    description:
      - Seconds each device loaded has, after its load, to answer the scan again
        (and with C(version), to report it), as relvanta-fleet's C(--prove-within).
    type: int
    default: 120
attributes:
  check_mode:
    support: full
    details: Only the scan is sent; the devices a run would load are predicted from their firmware versions.
  diff_mode:
    support: none
  platform:
    platforms: posix
  action:
    description: Has an action plugin, which does part of the work on the controller.
    support: full
    details: The image is copied from the controller by the action plugin.
  vault:
    description: Decrypts files encrypted with ansible-vault.
    support: full
    details: A vaulted image is decrypted on its way to the workstation.
'''

EXAMPLES = r'''
- name: Firmware 2.08.0 to every controller not yet on it
  relvanta.doorlock.firmware:
    image: files/RUViRiduz-2.08.0.Hex
    version: 2.08.0
    all: true
    jobs: 16

- name: One door, by name
  relvanta.doorlock.firmware:
    image: files/RUViRiduz-2.08.0.Hex
    devices: ["Server Room"]
'''

RETURN = r'''
loaded:
  description:
    - The devices loaded and answering again (DevName, IPAddr, MacAddr, and the
      FirmWareVer each came back running); with C(version), proven to run it.
  returned: success or failure of some devices
  type: list
  elements: dict
left_alone:
  description: The chosen devices already on C(version).
  returned: always
  type: list
  elements: dict
doubtful:
  description:
    - With C(all), the devices the scan marked doubtful (with their C(Problems)),
      which are not loaded.
  returned: always
  type: list
  elements: dict
would_load:
  description: In check mode, the devices a run would load.
  returned: check mode
  type: list
  elements: dict
devices:
  description: The records of C(relvanta-fleet firmware --json), one per device loaded.
  returned: when a load ran
  type: list
  elements: dict
failed_devices:
  description: Each device that failed, with its Result and Reason.
  returned: failure
  type: list
  elements: dict
summary:
  description: The summary relvanta-fleet wrote.
  returned: when a load ran
  type: dict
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
    module = AnsibleModule(
        argument_spec=rv.argument_spec(rv.DEVICE_ARGS,
                                       image=dict(type='path', required=True),
                                       version=dict(type='str'),
                                       jobs=dict(type='int', default=8),
                                       wait_timeout=dict(type='int', default=120)),
        supports_check_mode=True, **rv.DEVICE_CHOICE)
    wanted = rv.device_choice(module)
    version = module.params['version']

    def body(f):
        chosen = rv.scanned_choice(module, f, wanted)
        # With all, a doubtful device (two devices on one address, or one
        # outside its adapter's network) is left out and listed; named, it
        # is relvanta-fleet's to refuse.
        doubtful = [r for r in chosen if module.params['all'] and not module.params['force']
                    and r.get('Result') == 'doubtful']
        current = [r for r in chosen if version is not None and r.get('FirmWareVer') == version]
        load = [r for r in chosen if r not in current and r not in doubtful]
        left_alone = [rv.brief(r, 'FirmWareVer') for r in current]
        doubtful = [rv.brief(r, 'Problems') for r in doubtful]
        if module.check_mode or not load:
            module.exit_json(changed=bool(load),
                             would_load=[rv.brief(r, 'FirmWareVer') for r in load],
                             loaded=[], left_alone=left_alone, doubtful=doubtful)
        run = f.run('firmware', [r['MacAddr'] for r in load], file=module.params['image'],
                    jobs=module.params['jobs'], expect_version=version, wait=True,
                    prove_within=module.params['wait_timeout'])
        loaded = [rv.brief(r, 'FirmWareVer') for r in run.records if r.get('Result') == 'done']
        rv.finish(module, run, bool(loaded), loaded=loaded, left_alone=left_alone,
                  doubtful=doubtful)

    rv.run_module(module, body)


if __name__ == '__main__':
    main()
