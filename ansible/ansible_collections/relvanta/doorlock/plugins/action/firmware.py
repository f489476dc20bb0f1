# Copies the firmware module's image from the controller to the workstation
# and runs the module on the copy.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.relvanta.doorlock.plugins.plugin_utils.remote_files import (
    ControllerFilesAction)


class ActionModule(ControllerFilesAction):
    MODULE = 'relvanta.doorlock.firmware'
    FILE_OPTIONS = ('image',)
