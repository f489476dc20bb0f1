# The options every module of the collection shares, documented once.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  data_folder:
    description:
      - Work in the per-user data folder of the remote user
        (C($XDG_DATA_HOME/relvanta-utility), by default
        C(~/.local/share/relvanta-utility)), as C(relvanta-fleet --data-folder) does.
      - Otherwise relvanta-fleet keeps its files (C(OVDsDev.OVDS), C(OVDsDefault.Key))
        in C(working_folder).
      - C(data_folder=true) and a C(working_folder) exclude each other; the task
        fails when both are given (an empty C(working_folder) counts as none).
    type: bool
    default: false
  interface:
    description:
      - Work on this network adapter of the workstation only, for example C(eth1),
        as C(relvanta-fleet --interface) does. Empty for every adapter.
    type: str
    default: ''
  working_folder:
    description:
      - The folder on the workstation relvanta-fleet runs in. Empty for the
        folder Ansible runs modules in (the remote user's home).
      - It must exist already; the modules do not make it, and a task given a
        missing folder fails before relvanta-fleet runs, in check mode too. Make
        it first, for example with M(ansible.builtin.file) and C(state=directory).
    type: path
    default: ''
  executable:
    description:
      - The relvanta-fleet program on the workstation. A name without C(/) is
        looked up on the remote user's C(PATH) (the package installs
        C(/usr/bin/relvanta-fleet)); a path is run as it is, for a copy outside
        the C(PATH), such as one built in a source tree.
      - The example playbook sets it from the inventory variable C(doorlock_fleet).
    type: path
    default: relvanta-fleet
requirements:
  - relvanta-fleet on the managed workstation, on the devices' network segment
notes:
  - The scan is a broadcast on the workstation's segment; it reads and changes
    nothing, so every module scans in check mode too. Nothing else reaches a
    device in check mode.
  - When some devices fail the task fails, with C(failed_devices) listing each
    failed device and its reason; Ansible's C(ignore_errors) and C(retries)/C(until)
    work on it as on any task.
  - A task that fails after relvanta-fleet ran carries its exit status C(rc), its
    standard error C(stderr) and its argument list C(cmd), also when the program
    wrote no JSON document.
  - The modules read relvanta-fleet's JSON document in the form (C(format)) it
    has in the release they come with, and fail on any other form rather than
    misread it; install relvanta-fleet and the collection of one release.
'''

    # For the modules that work chosen devices.
    DEVICES = r'''
options:
  devices:
    description:
      - The devices, each by its name, IP address or MAC address.
      - Give either C(devices) or C(all), not both.
      - Each is given to relvanta-fleet after C(--), so it is only ever a device,
        never an option (a device named C(--all) is just that).
      - A name that matches no device, or more than one, fails the task before
        anything is sent, in check mode too, as relvanta-fleet refuses it.
    type: list
    elements: str
  all:
    description:
      - Every device the scan finds.
      - A segment where no device answers leaves nothing to do; the task is ok
        and unchanged, in check mode too.
    type: bool
  retries:
    description:
      - How many times relvanta-fleet tries a device's work again after a lost
        reply or connection (its C(--retries); a ReBoot sent is never repeated).
        Unset, the program's own default (2).
    type: int
  jobs:
    description:
      - How many devices relvanta-fleet works at a time (its C(--jobs)). Unset,
        the program's own default.
    type: int
  force:
    description:
      - Work doubtful devices too (two devices on one address, a Response from
        another address), as relvanta-fleet's C(--force) does, saying so for each.
    type: bool
    default: false
'''
