# The one place where the modules meet relvanta-fleet: its command lines,
# its documents, and how a person's words choose devices.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

import pytest

from ansible_collections.relvanta.doorlock.plugins.module_utils import fleet as rv
from ansible_collections.relvanta.doorlock.tests.unit.plugins.fleet_standin import DOCK, LOBBY


@pytest.mark.parametrize('parts, argv', [
    (dict(command='scan'), ['scan', '--json']),
    (dict(command='reboot', words=['--all', '--force']), ['reboot', '--json', '--', '--all', '--force']),
    (dict(command='status', all=True, data_folder=True, interface='eth1'),
     ['--data-folder', '--interface', 'eth1', 'status', '--json', '--all']),
    (dict(command='firmware', words=['image.Hex', 'Lobby'], jobs=8, retries=0, force=True,
          expect_version='2.08.0', wait=True, prove_within=120),
     ['firmware', '--json', '--jobs', '8', '--retries', '0', '--force', '--expect-version', '2.08.0',
      '--wait', '--prove-within', '120', '--', 'image.Hex', 'Lobby']),
    (dict(command='configure', plan='plan.csv', dry_run=True, retries=None, jobs=None, force=False),
     ['configure', '--json', '--plan', 'plan.csv', '--dry-run']),
])
def test_command_lines(parts, argv):
    assert rv.command_line('relvanta-fleet', **parts) == ['relvanta-fleet'] + argv


def test_a_part_without_a_format_is_refused():
    with pytest.raises(ValueError, match='no format for colour'):
        rv.command_line('relvanta-fleet', command='scan', colour='red')


@pytest.mark.parametrize('document', [
    dict(format=1, command='scan', devices=[LOBBY], summary=dict(devices=1)),
    dict(format=1, command='scan', devices=[]),
])
def test_documents_of_the_format_known_are_read(document):
    records, summary = rv.parse_document(json.dumps(document), 'scan')
    assert (records, summary) == (document['devices'], document.get('summary', {}))


@pytest.mark.parametrize('text, why', [
    ('', 'relvanta-fleet scan wrote no JSON document'),
    (json.dumps([LOBBY]), 'of format none'),
    (json.dumps(dict(command='scan', devices=[])), 'of format none'),
    (json.dumps(dict(format=2, command='scan', devices=[])), 'of format 2'),
    (json.dumps(dict(format='1', command='scan', devices=[])), 'of format "1"'),
    (json.dumps(dict(format=True, command='scan', devices=[])), 'of format true'),
    (json.dumps(dict(format=1, command='scan')), 'a document without devices'),
])
def test_other_documents_are_refused(text, why):
    with pytest.raises(rv.FleetError) as refused:
        rv.parse_document(text, 'scan')
    assert why in refused.value.msg


@pytest.mark.parametrize('a, b, same', [
    ('02:52:56:22:10:01', '02-52-56-22-10-01', True),
    ('02:52:56:22:10:01', '025256221001', True),
    ('02:52:56:22:10:01', '02:52:56:22:10:0A', False),
    ('', '', False),
])
def test_one_mac_however_written(a, b, same):
    assert rv.same_mac(a, b) is same


def test_words_that_name_no_device_or_two():
    twin = dict(DOCK, DevName='Lobby')
    chosen, missing, ambiguous = rv.choose([LOBBY, twin], ['Lobby', '198.18.1.2', 'Attic'], False)
    assert (chosen, missing, ambiguous) == ([LOBBY, twin], ['Attic'], ['Lobby'])
    assert rv.choose([LOBBY, DOCK], [], True) == ([LOBBY, DOCK], [], [])
