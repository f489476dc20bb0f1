# The reboot module: what each device's record ends as, and what the task
# reports of it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import reboot
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)

MACS = [LOBBY['MacAddr'], DOCK['MacAddr']]


@pytest.mark.parametrize('dock, rc, failed, rebooted, failed_devices', [
    ('done', 0, False, MACS, []),
    ('failed', 1, True, MACS[:1], [(DOCK['MacAddr'], 'failed')]),
    # A canary that failed leaves the others not started.
    ('not started', 1, True, MACS[:1], [(DOCK['MacAddr'], 'not started')]),
])
def test_each_device_as_its_record_ended(run_module, dock, rc, failed, rebooted, failed_devices):
    fleet = FleetStandIn(records={'reboot': {DOCK['MacAddr']: dict(Result=dock)}})
    result = run_module(reboot, dict(all=True), fleet)
    assert fleet.commands() == ['reboot']
    assert bool(result.get('failed')) == failed
    assert result['changed'] is True
    assert result['rc'] == rc
    assert [d['MacAddr'] for d in result['rebooted']] == rebooted
    assert [(d['MacAddr'], d['Result']) for d in result.get('failed_devices', [])] == failed_devices


def test_a_stopped_run_fails_with_the_programs_status(run_module):
    fleet = FleetStandIn(records={'reboot': {DOCK['MacAddr']: dict(Result='stopped')}}, rc={'reboot': 130},
                         stderr={'reboot': 'relvanta-fleet: stopped'})
    result = run_module(reboot, dict(devices=['Lobby', 'Dock']), fleet)
    assert result['failed'] is True
    assert result['rc'] == 130
    assert result['msg'] == 'relvanta-fleet reboot: the run was stopped (exit status 130): relvanta-fleet: stopped'
    assert result['cmd'] == fleet.calls[-1]


@pytest.mark.parametrize('args, waiting', [
    (dict(), ['--wait', '--prove-within', '120']),
    (dict(wait_timeout=300), ['--wait', '--prove-within', '300']),
    (dict(wait=False), []),
])
def test_the_task_waits_for_the_devices_to_answer_again(run_module, args, waiting):
    fleet = FleetStandIn(records={'reboot': {DOCK['MacAddr']: dict(FirmWareVer='2.08.1')}})
    result = run_module(reboot, dict(devices=['Dock'], **args), fleet)
    argv = fleet.calls[-1]
    assert argv[argv.index('reboot') + 1:] == ['--json'] + waiting + ['--', 'Dock']
    assert result['rebooted'] == [dict(DOCK, FirmWareVer='2.08.1')]


def test_check_mode_scans_and_restarts_nothing(run_module):
    fleet = FleetStandIn()
    result = run_module(reboot, dict(devices=['Dock']), fleet, check=True)
    assert fleet.commands() == ['scan']
    assert result['changed'] is True
    assert [d['MacAddr'] for d in result['would_reboot']] == [DOCK['MacAddr']]
