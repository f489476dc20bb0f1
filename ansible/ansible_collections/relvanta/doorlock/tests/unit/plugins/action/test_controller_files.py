# The action plugins of firmware and configure: the controller's file goes
# to the workstation decrypted, the module runs on that copy, and neither
# the decrypted copy on the controller nor the task's folder on the
# workstation stays behind, whatever the module did.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

import pytest

from ansible.errors import AnsibleError
from ansible_collections.relvanta.doorlock.plugins.action import configure, firmware

CASES = [(firmware.ActionModule, 'relvanta.doorlock.firmware', 'image', 'RUViRiduz.Hex'),
         (configure.ActionModule, 'relvanta.doorlock.configure', 'plan', 'plan.csv')]


@pytest.mark.parametrize('cls, module, option, name', CASES)
def test_the_module_runs_on_a_decrypted_copy(make_action, cls, module, option, name):
    action = make_action(cls, {option: 'files/' + name, 'all': True})
    local = '/controller/files/' + name
    action._find_needle.return_value = local
    action._loader.get_real_file.return_value = '/controller/tmp/decrypted'
    action._execute_module.return_value = dict(changed=True, rc=0)
    result = action.run(task_vars={})
    tmpdir = action._connection._shell.tmpdir
    remote = os.path.join(tmpdir, name)
    assert result['changed'] is True and not result.get('failed')
    action._loader.get_real_file.assert_called_once_with(local, decrypt=True)
    action._transfer_file.assert_called_once_with('/controller/tmp/decrypted', remote)
    action._loader.cleanup_tmp_file.assert_called_once_with('/controller/tmp/decrypted')
    action._execute_module.assert_called_once_with(module_name=module, task_vars={},
                                                   module_args={option: remote, 'all': True})
    action._remove_tmp_path.assert_called_once_with(tmpdir)


@pytest.mark.parametrize('cls, module, option, name', CASES)
@pytest.mark.parametrize('fault', ['find', 'decrypt'])
def test_a_file_that_cannot_be_read_fails_before_the_module_runs(make_action, cls, module, option,
                                                                 name, fault):
    action = make_action(cls, {option: name, 'all': True})
    if fault == 'find':
        action._find_needle.side_effect = AnsibleError('Could not find or access %s' % name)
    else:
        action._find_needle.return_value = '/controller/' + name
        action._loader.get_real_file.side_effect = AnsibleError('Decryption failed')
    result = action.run(task_vars={})
    assert result['failed'] is True
    assert result['msg'].startswith(option + ': ')
    action._execute_module.assert_not_called()
    action._transfer_file.assert_not_called()
    action._remove_tmp_path.assert_called_once_with(action._connection._shell.tmpdir)


@pytest.mark.parametrize('cls, module, option, name', CASES)
def test_the_copies_go_when_the_transfer_fails(make_action, cls, module, option, name):
    action = make_action(cls, {option: name, 'all': True})
    action._find_needle.return_value = '/controller/' + name
    action._loader.get_real_file.return_value = '/controller/tmp/decrypted'
    action._transfer_file.side_effect = AnsibleError('connection lost')
    with pytest.raises(AnsibleError):
        action.run(task_vars={})
    action._loader.cleanup_tmp_file.assert_called_once_with('/controller/tmp/decrypted')
    action._remove_tmp_path.assert_called_once_with(action._connection._shell.tmpdir)
    action._execute_module.assert_not_called()
