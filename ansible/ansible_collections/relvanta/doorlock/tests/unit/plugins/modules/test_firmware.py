# The firmware module: which devices it loads, what it asks relvanta-fleet
# to prove, and what each device's record ending as it did makes of the
# task.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import firmware
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)


def options_of(argv):
    return argv[:argv.index('--')]


@pytest.mark.parametrize('extra, proof', [
    (dict(), ['--wait', '--prove-within', '120']),
    (dict(version='2.08.0', wait_timeout=30), ['--expect-version', '2.08.0', '--wait', '--prove-within', '30']),
])
def test_the_load_waits_for_the_devices_and_proves_the_version(run_module, tmp_path, extra, proof):
    fleet = FleetStandIn(records={'firmware': {LOBBY['MacAddr']: dict(FirmWareVer='2.08.0')}})
    result = run_module(firmware, dict(image=str(tmp_path / 'image.Hex'), all=True, **extra), fleet)
    assert fleet.commands() == ['scan', 'firmware']
    options = options_of(fleet.calls[-1])
    assert options[options.index('--jobs'):] == ['--jobs', '8'] + proof
    loaded = [LOBBY['MacAddr']] if 'version' in extra else [LOBBY['MacAddr'], DOCK['MacAddr']]
    assert fleet.calls[-1][-len(loaded):] == loaded
    assert [d['MacAddr'] for d in result['loaded']] == loaded
    assert result['changed'] is True
    assert not result.get('failed')


@pytest.mark.parametrize('dock, why', [
    ('failed', 'came back running firmware 2.07.9, not 2.09.0'),
    ('not started', ''),
])
def test_a_device_that_did_not_come_back_fails_the_task(run_module, tmp_path, dock, why):
    fleet = FleetStandIn(records={'firmware': {LOBBY['MacAddr']: dict(FirmWareVer='2.09.0'),
                                               DOCK['MacAddr']: dict(Result=dock, Reason=why)}})
    result = run_module(firmware, dict(image=str(tmp_path / 'image.Hex'), all=True, version='2.09.0'), fleet)
    assert result['failed'] is True
    assert result['changed'] is True
    assert result['loaded'] == [dict(LOBBY, FirmWareVer='2.09.0')]
    assert result['failed_devices'] == [dict(DevName='Dock', IPAddr=DOCK['IPAddr'], MacAddr=DOCK['MacAddr'],
                                             Result=dock, Reason=why)]


def test_devices_on_the_version_are_left_alone(run_module, tmp_path):
    fleet = FleetStandIn()
    result = run_module(firmware, dict(image=str(tmp_path / 'image.Hex'), devices=['Dock'], version='2.08.0'),
                        fleet)
    assert fleet.commands() == ['scan']
    assert result['changed'] is False
    assert [d['MacAddr'] for d in result['left_alone']] == [DOCK['MacAddr']]


def test_check_mode_predicts_the_load(run_module, tmp_path):
    fleet = FleetStandIn()
    result = run_module(firmware, dict(image=str(tmp_path / 'image.Hex'), all=True, version='2.08.0'), fleet,
                        check=True)
    assert fleet.commands() == ['scan']
    assert result['changed'] is True
    assert [d['MacAddr'] for d in result['would_load']] == [LOBBY['MacAddr']]
