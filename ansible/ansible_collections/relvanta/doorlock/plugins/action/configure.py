# Copies the configure module's plan from the controller to the workstation
# and runs the module on the copy.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.relvanta.doorlock.plugins.plugin_utils.remote_files import (
    ControllerFilesAction)


class ActionModule(ControllerFilesAction):
    MODULE = 'relvanta.doorlock.configure'
    FILE_OPTIONS = ('plan',)
