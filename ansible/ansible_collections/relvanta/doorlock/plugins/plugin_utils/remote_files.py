# The controller's side of the modules that take files from the controller
# (firmware's image, configure's plan): copies each named file into the
# task's temporary folder on the workstation, runs the module on it there,
# and removes the folder again.  A file encrypted with ansible-vault goes
# decrypted, as ansible.builtin.copy sends it, and its decrypted copy on the
# controller is removed once sent.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

from ansible.errors import AnsibleError
from ansible.plugins.action import ActionBase


class ControllerFilesAction(ActionBase):
    """Runs MODULE with the options in FILE_OPTIONS, which name files on the
    controller, pointed at copies of them on the workstation."""

    TRANSFERS_FILES = True
    MODULE = None
    FILE_OPTIONS = ()

    def run(self, tmp=None, task_vars=None):
        result = super(ControllerFilesAction, self).run(tmp, task_vars)
        args = dict(self._task.args)
        if not self._connection._shell.tmpdir:
            self._make_tmp_path()
        tmpdir = self._connection._shell.tmpdir
        try:
            copies = []
            for option in self.FILE_OPTIONS:
                if not args.get(option):
                    continue
                try:
                    local = self._find_needle('files', args[option])
                except AnsibleError as e:
                    result.update(failed=True, msg='%s: %s' % (option, e))
                    return result
                remote = self._connection._shell.join_path(tmpdir, os.path.basename(local))
                try:
                    plain = self._loader.get_real_file(local, decrypt=True)
                except AnsibleError as e:
                    result.update(failed=True, msg='%s: %s' % (option, e))
                    return result
                try:
                    self._transfer_file(plain, remote)
                finally:
                    self._loader.cleanup_tmp_file(plain)
                copies.append(remote)
                args[option] = remote
            if copies:
                self._fixup_perms2([tmpdir] + copies)
            result.update(self._execute_module(module_name=self.MODULE, module_args=args,
                                               task_vars=task_vars))
            return result
        finally:
            self._remove_tmp_path(tmpdir)
