# The collection's unit tests run each module's main() in this process,
# with relvanta-fleet's place taken by a stand-in (plugins/fleet_standin.py).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

import pytest

from unittest.mock import MagicMock

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import Ended


@pytest.fixture
def run_module(monkeypatch, tmp_path):
    """run_module(MODULE, ARGS, FLEET, check=False, diff=False): the result
    MODULE's main() ends with, run with ARGS (in a working folder of its own)
    against FLEET, a FleetStandIn."""

    def run(module, args, fleet, check=False, diff=False):
        arguments = dict(dict(executable='/usr/bin/relvanta-fleet', working_folder=str(tmp_path)),
                         _ansible_check_mode=check, _ansible_diff=diff, **args)
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': arguments})))
        monkeypatch.setattr(basic.AnsibleModule, 'run_command',
                            lambda self, argv, **kwargs: fleet(argv))

        def end(self, **result):
            raise Ended(result)
        monkeypatch.setattr(basic.AnsibleModule, 'exit_json', end)
        monkeypatch.setattr(basic.AnsibleModule, 'fail_json',
                            lambda self, **result: end(self, failed=True, **result))
        with pytest.raises(Ended) as ended:
            module.main()
        return ended.value.result

    return run


@pytest.fixture
def make_action(tmp_path):
    """make_action(CLASS, ARGS, become=False): the action plugin CLASS for a
    task with ARGS, on a connection whose task folder on the workstation is
    tmp_path/remote and a playbook in tmp_path/book; what would cross the
    connection or run there is a MagicMock the test sets up and inspects."""

    def make(cls, args, become=False):
        remote = tmp_path / 'remote'
        remote.mkdir(exist_ok=True)
        task = MagicMock(async_val=0, check_mode=False, args=args)
        connection = MagicMock(become=become)
        connection._shell.tmpdir = str(remote)
        connection._shell.join_path = os.path.join
        loader = MagicMock()
        loader.path_dwim = lambda path: os.path.join(str(tmp_path / 'book'), path)
        action = cls(task, connection, MagicMock(), loader, MagicMock(), MagicMock())
        for method in ('_remove_tmp_path', '_transfer_file', '_fixup_perms2', '_execute_module',
                       '_find_needle', '_make_tmp_path'):
            setattr(action, method, MagicMock(name=method))
        return action

    return make
