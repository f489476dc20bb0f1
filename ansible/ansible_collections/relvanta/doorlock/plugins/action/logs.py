# The controller's side of the logs module: runs it with a temporary folder
# on the workstation, then brings each log that differs from the one at
# dest/<inventory_hostname>/ to the controller, private to its user as
# relvanta-fleet keeps them (folders made 0700, logs 0600).  A relative dest
# is the playbook's folder's, as for ansible.builtin.fetch; under become the
# logs come through slurp, since the login user cannot read what the
# become user's relvanta-fleet wrote.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import os
import tempfile

from ansible.errors import AnsibleError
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
        folder = os.path.join(self._loader.path_dwim(args['dest']), task_vars['inventory_hostname'])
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
                fault = self._bring(log, target, task_vars)
                if fault:
                    result.update(failed=True, msg=fault)
                    break
                changed = True
            result['changed'] = changed
            self._forget_workstation_copies(result)
            return result
        finally:
            self._remove_tmp_path(tmpdir)

    def _bring(self, log, target, task_vars):
        """Brings LOG's file from the workstation to TARGET, 0600, whole or
        not at all; what went wrong, or None."""
        fd, part = tempfile.mkstemp(dir=os.path.dirname(target),
                                    prefix='.' + os.path.basename(target) + '.')
        os.close(fd)
        try:
            try:
                if self._connection.become:
                    fault = self._slurp(log['path'], part, task_vars)
                    if fault:
                        return 'the log of %s did not come: %s' % (log['MacAddr'], fault)
                else:
                    self._connection.fetch_file(log['path'], part)
            except AnsibleError as e:
                return 'the log of %s did not come: %s' % (log['MacAddr'], e)
            if checksum(part) != log['checksum']:
                return 'the log of %s changed on its way' % log['MacAddr']
            os.chmod(to_bytes(part), 0o600)
            os.rename(part, target)
            return None
        finally:
            if os.path.exists(part):
                os.remove(part)

    def _slurp(self, path, part, task_vars):
        """Reads PATH on the workstation through slurp, as the become user,
        into the file PART; what went wrong, or None."""
        read = self._execute_module(module_name='ansible.legacy.slurp', module_args=dict(src=path),
                                    task_vars=task_vars)
        if read.get('failed'):
            return read.get('msg', 'slurp failed')
        with open(to_bytes(part), 'wb') as f:
            f.write(base64.b64decode(read['content']))
        return None

    @staticmethod
    def _forget_workstation_copies(result):
        """The temporary folder on the workstation is gone once the task
        ends: the result names each log by where it lies on the controller."""
        # A run that failed on a log leaves those after it without a dest.
        kept = dict((log['MacAddr'], log.get('dest', '')) for log in result.get('logs', []))
        for log in result.get('logs', []):
            log.pop('path', None)
        for record in result.get('devices', []):
            if record.get('File'):
                record['File'] = kept.get(record.get('MacAddr'), '')
        invocation = result.get('invocation', {}).get('module_args', {})
        invocation.pop('output', None)
