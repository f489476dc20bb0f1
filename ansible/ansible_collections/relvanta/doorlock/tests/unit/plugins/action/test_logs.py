# The logs action on the controller: a log that differs from the one kept
# comes whole and private, one that is the same stays as it is, and the
# result names no file of the workstation's task folder, which is gone.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import base64
import hashlib
import os
import stat

import pytest

from ansible_collections.relvanta.doorlock.plugins.action import logs
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import DOCK, LOBBY

CONTENT = {LOBBY['MacAddr']: b'log of Lobby\n', DOCK['MacAddr']: b'log of Dock\n'}
NAMES = {LOBBY['MacAddr']: '025256221001.Log', DOCK['MacAddr']: '025256221002.Log'}


def module_result(remote, changed=False):
    """What the logs module returns of the two devices' logs saved in REMOTE."""
    listed = []
    for mac, content in CONTENT.items():
        path = os.path.join(remote, 'logs', NAMES[mac])
        listed.append(dict(MacAddr=mac, name=NAMES[mac], path=path, checksum=hashlib.sha1(content).hexdigest()))
    devices = [dict(MacAddr=log['MacAddr'], File=log['path']) for log in listed]
    return dict(changed=changed, logs=listed, devices=devices,
                invocation=dict(module_args=dict(all=True, dest='kept', output=os.path.join(remote, 'logs'))))


def fetched(remote_path, local_path):
    """The connection's fetch_file: the log as the device sent it."""
    mac = next(m for m, name in NAMES.items() if remote_path.endswith(name))
    with open(local_path, 'wb') as f:
        f.write(CONTENT[mac])


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


@pytest.mark.parametrize('become', [False, True])
def test_a_log_that_differs_comes_private_and_one_that_is_the_same_stays(make_action, tmp_path, become):
    action = make_action(logs.ActionModule, dict(all=True, dest='kept'), become=become)
    remote = action._connection._shell.tmpdir
    folder = tmp_path / 'book' / 'kept' / 'north'
    folder.mkdir(parents=True)
    (folder / NAMES[LOBBY['MacAddr']]).write_bytes(CONTENT[LOBBY['MacAddr']])

    def module(module_name, module_args, task_vars):
        if module_name == 'ansible.legacy.slurp':
            mac = next(m for m, name in NAMES.items() if module_args['src'].endswith(name))
            return dict(content=base64.b64encode(CONTENT[mac]).decode())
        assert module_args['output'] == os.path.join(remote, 'logs')
        return module_result(remote)
    action._execute_module.side_effect = module
    action._connection.fetch_file.side_effect = fetched
    result = action.run(task_vars=dict(inventory_hostname='north'))

    assert not result.get('failed') and result['changed'] is True
    assert [(log['MacAddr'], log['changed'], log['dest']) for log in result['logs']] == [
        (LOBBY['MacAddr'], False, str(folder / NAMES[LOBBY['MacAddr']])),
        (DOCK['MacAddr'], True, str(folder / NAMES[DOCK['MacAddr']]))]
    assert (folder / NAMES[DOCK['MacAddr']]).read_bytes() == CONTENT[DOCK['MacAddr']]
    assert mode(str(folder / NAMES[DOCK['MacAddr']])) == 0o600
    assert sorted(os.listdir(str(folder))) == sorted(NAMES.values())
    # Only the log that differs crossed, by slurp under become.
    crossed = [c.kwargs['module_args']['src'] for c in action._execute_module.call_args_list
               if c.kwargs['module_name'] == 'ansible.legacy.slurp']
    fetches = [c.args[0] for c in action._connection.fetch_file.call_args_list]
    assert (crossed, fetches) == (([os.path.join(remote, 'logs', NAMES[DOCK['MacAddr']])], []) if become
                                  else ([], [os.path.join(remote, 'logs', NAMES[DOCK['MacAddr']])]))
    assert remote not in repr(result)
    action._remove_tmp_path.assert_called_once_with(remote)


def test_new_folders_are_private(make_action, tmp_path):
    action = make_action(logs.ActionModule, dict(all=True, dest='kept'))
    action._execute_module.return_value = module_result(action._connection._shell.tmpdir)
    action._connection.fetch_file.side_effect = fetched
    result = action.run(task_vars=dict(inventory_hostname='south'))
    assert not result.get('failed')
    kept = tmp_path / 'book' / 'kept'
    assert [mode(str(p)) for p in (kept, kept / 'south')] == [0o700, 0o700]
    assert [mode(str(kept / 'south' / name)) for name in sorted(NAMES.values())] == [0o600, 0o600]


def test_a_log_that_changed_on_its_way_is_not_kept(make_action, tmp_path):
    action = make_action(logs.ActionModule, dict(all=True, dest='kept'))
    action._execute_module.return_value = module_result(action._connection._shell.tmpdir)
    action._connection.fetch_file.side_effect = lambda remote, local: open(local, 'wb').close()
    result = action.run(task_vars=dict(inventory_hostname='north'))
    assert result['failed'] is True
    assert result['msg'] == 'the log of %s changed on its way' % LOBBY['MacAddr']
    assert os.listdir(str(tmp_path / 'book' / 'kept' / 'north')) == []


def test_check_mode_keeps_the_modules_changed(make_action, tmp_path):
    action = make_action(logs.ActionModule, dict(all=True, dest='kept'))
    action._execute_module.return_value = dict(changed=True, logs=[], would_fetch=[LOBBY, DOCK])
    result = action.run(task_vars=dict(inventory_hostname='north'))
    assert result['changed'] is True
    action._connection.fetch_file.assert_not_called()
    assert not (tmp_path / 'book' / 'kept').exists()
