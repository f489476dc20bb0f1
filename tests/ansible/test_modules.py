#!/usr/bin/env python3
"""The modules of the collection relvanta.doorlock run as Ansible runs them
on a workstation, against a stand-in for relvanta-fleet
(tests/support/fake_fleet.py): what each asks the program for in check mode
and in a run, what counts as changed, and that a failed device fails the
task with a list of the failed devices.

    test_modules.py SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
COLLECTION = os.path.join(SOURCE, 'ansible', 'ansible_collections', 'relvanta', 'doorlock')
FAKE = os.path.join(SOURCE, 'tests', 'support', 'fake_fleet.py')
LOBBY, DOCK = '02:52:56:22:10:01', '02:52:56:22:10:02'
# The modules run under the Python that Debian's ansible-core runs them with.
PYTHON = '/usr/bin/python3'
COMMANDS = ('scan', 'status', 'firmware', 'set-time', 'reboot', 'get-log', 'configure')


class Modules(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.calls = os.path.join(self.dir.name, 'calls')
        open(self.calls, 'w').close()
        self.image = os.path.join(self.dir.name, 'image.hex')
        with open(self.image, 'w') as f:
            f.write(':00000001FF\n')
        self.plan = os.path.join(self.dir.name, 'plan.csv')
        with open(self.plan, 'w') as f:
            f.write('MacAddr,SerialNum,DevName,IPAddr,SubnetMask,Gateway,DHCP,CMDPort,Encryption,Key\n')

    def tearDown(self):
        self.dir.cleanup()

    def run_module(self, name, args, check=False, env=None):
        """The module's result, and the relvanta-fleet calls it made (the
        command and the arguments after it)."""
        args = dict(args, executable=FAKE, working_folder=self.dir.name, _ansible_check_mode=check)
        path = os.path.join(self.dir.name, 'args.json')
        with open(path, 'w') as f:
            json.dump({'ANSIBLE_MODULE_ARGS': args}, f)
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE, 'ansible'),
                           RV_FAKE_FLEET_CALLS=self.calls, **(env or {}))
        done = subprocess.run([PYTHON, os.path.join(COLLECTION, 'plugins', 'modules', name + '.py'),
                               path], capture_output=True, text=True, env=environment, cwd=self.dir.name)
        try:
            result = json.loads(done.stdout)
        except ValueError:
            self.fail('%s wrote no result: %s %s' % (name, done.stdout, done.stderr))
        with open(self.calls) as f:
            calls = [json.loads(line) for line in f]
        self.last_calls = calls
        open(self.calls, 'w').close()
        commands = [c[next(i for i, a in enumerate(c) if a in COMMANDS):] for c in calls]
        return result, commands

    # Every module in check mode asks for the scan (a broadcast) and nothing
    # that reaches a device; configure asks for its dry run.
    def test_check_mode_sends_nothing_to_a_device(self):
        cases = [
            ('devices', {'status': True}, ['scan'], False),
            ('firmware', {'image': 'image.hex', 'all': True}, ['scan'], True),
            ('clock', {'all': True}, ['scan'], True),
            ('reboot', {'devices': ['Lobby']}, ['scan'], True),
            ('logs', {'all': True, 'dest': 'unused', 'output': 'logs'}, ['scan'], True),
            ('configure', {'plan': 'plan.csv'}, ['configure'], True),
        ]
        for name, args, asked, changed in cases:
            with self.subTest(module=name):
                result, commands = self.run_module(name, args, check=True)
                self.assertFalse(result.get('failed'), result)
                self.assertEqual([c[0] for c in commands], asked)
                if name == 'configure':
                    self.assertIn('--dry-run', commands[0])
                    self.assertEqual([c['MacAddr'] for c in result['changes']], [LOBBY, DOCK])
                self.assertEqual(result['changed'], changed)

    # A device that fails fails the task, naming it and its reason; the
    # others' work is reported.
    def test_a_failed_device_fails_the_task_with_the_list(self):
        cases = [
            ('firmware', {'image': self.image, 'all': True}, 'loaded'),
            ('reboot', {'all': True}, 'rebooted'),
            ('logs', {'all': True, 'dest': 'unused', 'output': os.path.join(self.dir.name, 'logs')}, 'logs'),
            ('clock', {'all': True}, 'clocks'),
        ]
        for name, args, worked in cases:
            with self.subTest(module=name):
                result, _ = self.run_module(name, args, env={'RV_FAKE_FLEET_FAIL': DOCK})
                self.assertTrue(result.get('failed'), result)
                self.assertEqual([(d['MacAddr'], d['Reason']) for d in result['failed_devices']],
                                 [(DOCK, 'no answer')])
                self.assertEqual([d['MacAddr'] for d in result[worked]], [LOBBY])

    # firmware with a version leaves the device already on it alone, and a
    # second run with every device on it loads nothing.
    def test_firmware_loads_only_the_devices_not_on_the_version(self):
        result, commands = self.run_module('firmware', {'image': self.image, 'all': True, 'version': '2.08.0'})
        self.assertTrue(result['changed'])
        self.assertEqual(commands[-1][0], 'firmware')
        self.assertEqual(commands[-1][-1:], [LOBBY])
        self.assertEqual([d['MacAddr'] for d in result['left_alone']], [DOCK])
        result, commands = self.run_module('firmware', {'image': self.image, 'devices': ['Dock'],
                                                        'version': '2.08.0'})
        self.assertFalse(result['changed'])
        self.assertEqual([c[0] for c in commands], ['scan'])

    # firmware to all leaves a doubtful device out and lists it.
    def test_firmware_to_all_leaves_a_doubtful_device_out(self):
        result, commands = self.run_module('firmware', {'image': self.image, 'all': True},
                                           env={'RV_FAKE_FLEET_DOUBTFUL': DOCK})
        self.assertEqual(commands[-1][0], 'firmware')
        self.assertEqual(commands[-1][-1:], [LOBBY])
        self.assertEqual([d['MacAddr'] for d in result['doubtful']], [DOCK])
        self.assertEqual([d['MacAddr'] for d in result['loaded']], [LOBBY])

    # clock sets only the clock off by more than the tolerance.
    def test_clock_sets_only_the_clocks_that_are_off(self):
        result, commands = self.run_module('clock', {'all': True}, env={'RV_FAKE_FLEET_AHEAD': DOCK})
        self.assertTrue(result['changed'])
        self.assertEqual(commands[-1], ['set-time', '--json', DOCK])
        result, commands = self.run_module('clock', {'all': True})
        self.assertFalse(result['changed'])
        self.assertEqual([c[0] for c in commands], ['status'])

    # Every call goes out as an argument list with --json, and carries the
    # adapter and the data folder when they are given.
    def test_common_options_reach_the_program(self):
        result, _ = self.run_module('devices', {'interface': 'lab0', 'data_folder': True})
        self.assertEqual(self.last_calls, [['--data-folder', '--interface', 'lab0', 'scan', '--json']])
        self.assertEqual([d['MacAddr'] for d in result['devices']], [LOBBY, DOCK])
        self.assertEqual(result['ansible_facts']['doorlock_devices'], result['devices'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
