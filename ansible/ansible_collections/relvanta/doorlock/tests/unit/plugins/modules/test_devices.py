# The devices module: the scan's records as facts, and with status a
# device whose status was not read listed without failing the task.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.relvanta.doorlock.plugins.modules import devices
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import (
    DOCK, LOBBY, FleetStandIn)


def test_the_scan_becomes_facts(run_module):
    fleet = FleetStandIn()
    result = run_module(devices, dict(), fleet)
    assert fleet.commands() == ['scan']
    assert [d['MacAddr'] for d in result['devices']] == [LOBBY['MacAddr'], DOCK['MacAddr']]
    assert result['ansible_facts']['doorlock_devices'] == result['devices']
    assert result['changed'] is False


@pytest.mark.parametrize('dock', ['stopped', 'not started', 'failed'])
def test_a_status_not_read_is_listed_and_the_task_stays_ok(run_module, dock):
    fleet = FleetStandIn(records={'status': {LOBBY['MacAddr']: dict(Door='Closed'),
                                             DOCK['MacAddr']: dict(Result=dock, Reason='')}})
    result = run_module(devices, dict(status=True), fleet)
    assert fleet.commands() == ['scan', 'status']
    assert not result.get('failed')
    assert [(d['MacAddr'], d['status_read'], d.get('Door')) for d in result['devices']] == [
        (LOBBY['MacAddr'], True, 'Closed'), (DOCK['MacAddr'], False, None)]
    assert [(d['MacAddr'], d['Result']) for d in result['failed_devices']] == [(DOCK['MacAddr'], dock)]


def test_a_document_of_another_format_fails_the_task(run_module):
    fleet = FleetStandIn(document={'scan': dict(format=2)})
    result = run_module(devices, dict(), fleet)
    assert result['failed'] is True
    assert 'format 2, which this collection does not read (it reads format 1)' in result['msg']
    assert result['devices'] == []
