# The clock module: which clocks it sets, and that a device whose status
# was not read fails alone.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import clock
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)


def shown(hours=0):
    moment = datetime.datetime.now() + datetime.timedelta(hours=hours)
    return dict(Time=moment.strftime('%H:%M:%S'), Date=moment.strftime('%m/%d/%Y'))


@pytest.mark.parametrize('dock, commands, changed, failed, set_macs', [
    (shown(), ['status'], False, False, []),
    (shown(hours=1), ['status', 'set-time'], True, False, [DOCK['MacAddr']]),
    (dict(Result='not started'), ['status'], False, True, []),
    (dict(Result='failed', Reason='Timeout'), ['status'], False, True, []),
])
def test_only_the_clocks_that_are_off_are_set(run_module, dock, commands, changed, failed, set_macs):
    fleet = FleetStandIn(records={'status': {LOBBY['MacAddr']: shown(), DOCK['MacAddr']: dock}})
    result = run_module(clock, dict(all=True), fleet)
    assert fleet.commands() == commands
    assert result['changed'] is changed
    assert bool(result.get('failed')) == failed
    assert [s['MacAddr'] for s in result['set']] == set_macs
    assert [c['MacAddr'] for c in result['clocks']] == [LOBBY['MacAddr']] + ([] if failed else [DOCK['MacAddr']])
    if set_macs:
        assert fleet.calls[-1][-2:] == ['--', DOCK['MacAddr']]
    if failed:
        assert [(d['MacAddr'], d['Result']) for d in result['failed_devices']] == [(DOCK['MacAddr'], dock['Result'])]
