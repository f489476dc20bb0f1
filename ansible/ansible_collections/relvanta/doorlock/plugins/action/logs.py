# The controller's side of the logs module: runs it with a temporary folder
# on the workstation, then brings each log that differs from the one at
# dest/<inventory_hostname>/ to the controller, private to its user as
# relvanta-fleet keeps them (folders made 0700, logs 0600).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import tempfile

from ansible.module_utils.common.text.converters import to_bytes
from ansible.plugins.action import ActionBase
from ansible.utils.hashing import checksum


def make_private_folders(folder):
    """Makes FOLDER and its missing parents, each 0700 whatever the umask;
    folders that are there already keep their modes."""
    parent = os.path.dirname(folder)
    if os.path.isdir(folder) or parent == folder:
        return
    make_private_folders(parent)
    os.mkdir(folder, 0o700)
    os.chmod(folder, 0o700)


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        args = dict(self._task.args)
        if not args.get('dest'):
            result.update(failed=True, msg='dest (a folder on the controller) is required')
            return result
        folder = os.path.join(os.path.expanduser(args['dest']), task_vars['inventory_hostname'])
        if not self._connection._shell.tmpdir:
            self._make_tmp_path()
        tmpdir = self._connection._shell.tmpdir
        try:
            args['output'] = self._connection._shell.join_path(tmpdir, 'logs')
            result.update(self._execute_module(module_name='relvanta.doorlock.logs',
                                               module_args=args, task_vars=task_vars))
            # The logs that came are kept even when other devices failed.
            # In check mode nothing came, and the module's changed stands.
            changed = bool(result.get('changed'))
            for log in result.get('logs', []):
                target = os.path.join(folder, os.path.basename(log['name']))
                log['dest'] = target
                same = os.path.isfile(target) and checksum(target) == log['checksum']
                log['changed'] = not same
                if not log['changed']:
                    continue
                make_private_folders(folder)
                fd, part = tempfile.mkstemp(dir=folder, prefix='.' + log['name'] + '.')
                os.close(fd)
                try:
                    self._connection.fetch_file(log['path'], part)
                    if checksum(part) != log['checksum']:
                        result.update(failed=True,
                                      msg='the log of %s changed on its way' % log['MacAddr'])
                        return result
                    os.chmod(to_bytes(part), 0o600)
                    os.rename(part, target)
                finally:
                    if os.path.exists(part):
                        os.remove(part)
                changed = True
            result['changed'] = changed
            return result
        finally:
            self._remove_tmp_path(tmpdir)
