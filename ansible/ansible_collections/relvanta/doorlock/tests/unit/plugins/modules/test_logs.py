# The logs module on the workstation: each log saved is named with its
# checksum for the action to compare; a device whose log did not come is
# not among them.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import hashlib

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import logs
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)


@pytest.mark.parametrize('dock, failed', [('done', False), ('stopped', True), ('not started', True)])
def test_each_log_saved_is_listed_with_its_checksum(run_module, tmp_path, dock, failed):
    saved = tmp_path / 'logs' / '025256221001.Log'
    saved.parent.mkdir()
    saved.write_text('log of Lobby\n')
    dock_log = tmp_path / 'logs' / '025256221002.Log'
    dock_log.write_text('log of Dock\n')
    fleet = FleetStandIn(records={'get-log': {LOBBY['MacAddr']: dict(File=str(saved)),
                                              DOCK['MacAddr']: dict(Result=dock, File=str(dock_log))}},
                         rc={'get-log': 1} if failed else None)
    result = run_module(logs, dict(all=True, dest='unused', output=str(tmp_path / 'logs')), fleet)
    assert bool(result.get('failed')) == failed
    listed = [(log['MacAddr'], log['name'], log['checksum']) for log in result['logs']]
    expected = [(LOBBY['MacAddr'], '025256221001.Log', hashlib.sha1(b'log of Lobby\n').hexdigest())]
    if not failed:
        expected.append((DOCK['MacAddr'], '025256221002.Log', hashlib.sha1(b'log of Dock\n').hexdigest()))
    assert listed == expected
    # Whether a log differs from the one kept is the action's to tell.
    assert result['changed'] is False
