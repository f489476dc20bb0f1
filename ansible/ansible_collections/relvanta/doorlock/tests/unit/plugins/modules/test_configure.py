# The configure module: a device the plan leaves as it is is unchanged, a
# check is a dry run, and diff mode shows each changed field but never a
# key.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import configure
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)

RENAMED = dict(Changes=['DevName: Lobby -> Lobby 2', 'Key: changes'])


@pytest.mark.parametrize('check, lobby, dock, changed, changes', [
    (False, dict(Result='unchanged'), dict(Result='unchanged'), False, []),
    (False, dict(RENAMED, Result='done'), dict(Result='unchanged'), True, [LOBBY['MacAddr']]),
    (True, dict(RENAMED, Result='would change'), dict(Result='unchanged'), True, [LOBBY['MacAddr']]),
    (True, dict(Result='unchanged'), dict(Result='unchanged'), False, []),
])
def test_only_a_device_the_plan_changes_is_a_change(run_module, tmp_path, check, lobby, dock, changed, changes):
    fleet = FleetStandIn(records={'configure': {LOBBY['MacAddr']: lobby, DOCK['MacAddr']: dock}})
    result = run_module(configure, dict(plan=str(tmp_path / 'plan.csv')), fleet, check=check)
    assert not result.get('failed')
    assert result['changed'] is changed
    assert [c['MacAddr'] for c in result['changes']] == changes
    assert ['--dry-run' in argv for argv in fleet.calls] == [check]


def test_diff_mode_shows_the_fields_and_hides_the_key(run_module, tmp_path):
    fleet = FleetStandIn(records={'configure': {
        LOBBY['MacAddr']: dict(Result='done', Changes=['DevName: Lobby -> Door 1', 'DHCP: Disabled -> on',
                                                       'Key: changes (new)']),
        DOCK['MacAddr']: dict(Result='unchanged')}})
    result = run_module(configure, dict(plan=str(tmp_path / 'plan.csv')), fleet, diff=True)
    header = 'Lobby (%s)' % LOBBY['MacAddr']
    assert result['diff'] == [dict(before_header=header, after_header=header,
                                   before='DevName: Lobby\nDHCP: Disabled\nKey: (the current key, not shown)\n',
                                   after='DevName: Door 1\nDHCP: on\nKey: changed (new)\n')]


def test_a_name_no_row_is_for_fails_before_anything_is_sent(run_module, tmp_path):
    fleet = FleetStandIn()
    result = run_module(configure, dict(plan=str(tmp_path / 'plan.csv'), devices=['Dcok']), fleet)
    assert result['failed'] is True
    assert result['msg'] == 'no row of the plan is for Dcok'
    assert ['--dry-run' in argv for argv in fleet.calls] == [True]
