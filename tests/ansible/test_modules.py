#!/usr/bin/env python3
"""The modules of the collection relvanta.doorlock run as Ansible runs them
on a workstation, against a stand-in for relvanta-fleet
(tests/support/fake_fleet.py): what each asks the program for in check mode
and in a run, what counts as changed, and that a failed device fails the
task with a list of the failed devices.  The logs action runs in a play on
this machine (connection local), as ansible-playbook runs it.

    test_modules.py SOURCE_DIR
"""
import json
import os
import stat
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

    def run_module(self, name, args, check=False, env=None, diff=False):
        """The module's result, and the relvanta-fleet calls it made (the
        command and the arguments after it)."""
        args = dict(dict(executable=FAKE, working_folder=self.dir.name), _ansible_check_mode=check,
                    _ansible_diff=diff, **args)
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

    def run_play(self, tasks, check=False, vault_password=None, connection='local'):
        """Each task's result of a play of TASKS on this machine (connection
        local), with the calls of the play's modules going to the stand-in.
        The playbook lies in the folder book/, and ansible-playbook runs in
        the folder above it."""
        defaults = dict(executable=FAKE, working_folder=self.dir.name)
        play = [{'hosts': 'localhost', 'gather_facts': False,
                 'module_defaults': {'group/relvanta.doorlock.fleet': defaults},
                 'tasks': tasks}]
        os.makedirs(os.path.join(self.dir.name, 'book'), exist_ok=True)
        path = os.path.join(self.dir.name, 'book', 'play.yml')
        with open(path, 'w') as f:
            json.dump(play, f)
        vault = []
        if vault_password:
            vault = ['--vault-password-file', self.vault_password_file(vault_password)]
        environment = dict(os.environ, RV_FAKE_FLEET_CALLS=self.calls,
                           ANSIBLE_COLLECTIONS_PATH=os.path.join(SOURCE, 'ansible'),
                           ANSIBLE_STDOUT_CALLBACK='rv_record',
                           ANSIBLE_CALLBACK_PLUGINS=os.path.join(SOURCE, 'tests', 'support', 'ansible'),
                           ANSIBLE_CONNECTION_PLUGINS=os.path.join(SOURCE, 'tests', 'support', 'ansible',
                                                                   'connection'),
                           ANSIBLE_LOCAL_TEMP=os.path.join(self.dir.name, 'local-tmp'),
                           ANSIBLE_REMOTE_TMP=os.path.join(self.dir.name, 'remote-tmp'),
                           ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0')
        command = ['ansible-playbook', '-i', 'localhost,', '-c', connection,
                   '-e', 'ansible_python_interpreter=' + PYTHON, path] + vault + (['--check'] if check else [])
        done = subprocess.run(command, capture_output=True, text=True, env=environment,
                              cwd=self.dir.name)
        try:
            record = json.loads(done.stdout)
        except ValueError:
            self.fail('the play wrote no record: %s %s' % (done.stdout[-3000:], done.stderr[-3000:]))
        return [t['hosts']['localhost'] for t in record['plays'][0]['tasks']]

    def vault_password_file(self, password):
        path = os.path.join(self.dir.name, 'vault-password')
        with open(path, 'w') as f:
            f.write(password + '\n')
        return path

    def vaulted(self, path, password):
        """PATH encrypted in place with ansible-vault under PASSWORD."""
        subprocess.run(['ansible-vault', 'encrypt', '--vault-password-file',
                        self.vault_password_file(password), path], check=True, capture_output=True)
        with open(path) as f:
            self.assertTrue(f.readline().startswith('$ANSIBLE_VAULT;'))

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
        # The load is proven by the same version.
        at = commands[-1].index('--expect-version')
        self.assertEqual(commands[-1][at + 1], '2.08.0')
        self.assertEqual([(d['MacAddr'], d['FirmWareVer']) for d in result['loaded']], [(LOBBY, '2.08.0')])
        self.assertEqual([d['MacAddr'] for d in result['left_alone']], [DOCK])
        result, commands = self.run_module('firmware', {'image': self.image, 'devices': ['Dock'],
                                                        'version': '2.08.0'})
        self.assertFalse(result['changed'])
        self.assertEqual([c[0] for c in commands], ['scan'])

    # firmware waits for each device it loaded to answer the scan again,
    # with a version or without, for wait_timeout seconds.
    def test_firmware_waits_for_the_devices_to_answer_again(self):
        cases = [
            ({}, '120', [(LOBBY, '2.07.3'), (DOCK, '2.08.0')]),
            ({'version': '2.09.1', 'wait_timeout': 300}, '300', [(LOBBY, '2.09.1'), (DOCK, '2.09.1')]),
        ]
        for extra, within, loaded in cases:
            with self.subTest(**extra):
                result, commands = self.run_module('firmware', dict({'image': self.image, 'all': True}, **extra))
                self.assertFalse(result.get('failed'), result)
                load = commands[-1]
                options = load[:load.index('--')]
                self.assertIn('--wait', options)
                self.assertEqual(options[options.index('--prove-within') + 1], within)
                self.assertEqual([(d['MacAddr'], d['FirmWareVer']) for d in result['loaded']], loaded)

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
        self.assertEqual(commands[-1], ['set-time', '--json', '--', DOCK])
        result, commands = self.run_module('clock', {'all': True})
        self.assertFalse(result['changed'])
        self.assertEqual([c[0] for c in commands], ['status'])

    # A clock read early in a long status run is compared with the instants
    # of that run, not with its end: it is right, and left alone.
    def test_clock_read_early_in_a_long_run_is_not_set(self):
        result, commands = self.run_module('clock', {'all': True, 'tolerance': 1},
                                           env={'RV_FAKE_FLEET_LINGER': '2'})
        self.assertFalse(result.get('failed'), result)
        self.assertFalse(result['changed'], result)
        self.assertEqual([c[0] for c in commands], ['status'])
        self.assertEqual([(c['MacAddr'], c['offset']) for c in result['clocks']], [(LOBBY, 0), (DOCK, 0)])

    # A device whose status cannot be read fails alone: the other clocks
    # that are off are set, and the task fails naming the one not read.
    def test_clock_of_a_failed_device_fails_alone(self):
        result, commands = self.run_module('clock', {'all': True},
                                           env={'RV_FAKE_FLEET_FAIL': DOCK, 'RV_FAKE_FLEET_AHEAD': LOBBY})
        self.assertTrue(result.get('failed'), result)
        self.assertTrue(result['changed'], result)
        self.assertEqual(commands[-1], ['set-time', '--json', '--', LOBBY])
        self.assertEqual([s['MacAddr'] for s in result['set']], [LOBBY])
        self.assertEqual([(d['MacAddr'], d['Reason']) for d in result['failed_devices']],
                         [(DOCK, 'no answer')])

    # Every call goes out as an argument list with --json, and carries the
    # adapter and the data folder when they are given.
    def test_common_options_reach_the_program(self):
        result, _ = self.run_module('devices', {'interface': 'lab0', 'data_folder': True,
                                                'working_folder': ''})
        self.assertEqual(self.last_calls, [['--data-folder', '--interface', 'lab0', 'scan', '--json']])
        self.assertEqual([d['MacAddr'] for d in result['devices']], [LOBBY, DOCK])
        self.assertEqual(result['ansible_facts']['doorlock_devices'], result['devices'])


    # Options that exclude each other, or of which one is needed, fail the
    # task before relvanta-fleet runs.
    def test_options_that_exclude_each_other_fail_before_anything_runs(self):
        cases = [
            ('reboot', {'devices': ['Lobby'], 'all': True}, 'parameters are mutually exclusive: devices|all'),
            ('clock', {'devices': ['Lobby'], 'all': False}, 'parameters are mutually exclusive: devices|all'),
            ('logs', {'dest': 'unused', 'output': 'logs'}, 'one of the following is required: devices, all'),
            ('firmware', {'image': self.image, 'devices': []}, 'give either devices'),
            ('devices', {'data_folder': True}, 'data_folder and working_folder exclude each other'),
            ('configure', {'plan': self.plan, 'data_folder': True},
             'data_folder and working_folder exclude each other'),
        ]
        for name, args, why in cases:
            for check in (False, True):
                with self.subTest(module=name, args=args, check=check):
                    result, commands = self.run_module(name, args, check=check)
                    self.assertTrue(result.get('failed'), result)
                    self.assertIn(why, result['msg'])
                    self.assertEqual(commands, [])

    # retries, jobs and force go to every command but the scan; unset, the
    # program's own defaults stand.
    def test_retries_jobs_and_force_reach_the_program(self):
        work = {'retries': 0, 'jobs': 4, 'force': True}
        given = ['--jobs', '4', '--retries', '0', '--force']
        cases = [
            ('reboot', dict(work, devices=['Lobby']), given),
            ('clock', dict(work, all=True), given),
            ('logs', dict(work, all=True, dest='unused', output=os.path.join(self.dir.name, 'logs')), given),
            ('firmware', dict(work, image=self.image, all=True), given),
            ('firmware', {'image': self.image, 'all': True}, ['--jobs', '8']),
            ('configure', {'plan': self.plan, 'force': True}, ['--force']),
            ('reboot', {'all': True}, []),
        ]
        for name, args, expected in cases:
            with self.subTest(module=name, args=args):
                result, commands = self.run_module(name, args)
                self.assertFalse(result.get('failed'), result)
                self.assertTrue(commands)
                for command in commands:
                    options = command[:command.index('--')] if '--' in command else command
                    valued = ('--jobs', '--retries')
                    passed = [w for i, w in enumerate(options)
                              if w in valued + ('--force',) or options[i - 1] in valued]
                    self.assertEqual(passed, [] if command[0] == 'scan' else expected, command)

    # firmware with all and force loads a doubtful device too.
    def test_firmware_with_force_loads_a_doubtful_device(self):
        result, commands = self.run_module('firmware', {'image': self.image, 'all': True, 'force': True},
                                           env={'RV_FAKE_FLEET_DOUBTFUL': DOCK})
        self.assertFalse(result.get('failed'), result)
        self.assertEqual(commands[-1][-2:], [LOBBY, DOCK])
        self.assertIn('--force', commands[-1][:commands[-1].index('--')])
        self.assertEqual(result['doubtful'], [])

    # configure in diff mode shows each device's fields before and after,
    # and of a key only that it changes; without diff mode no diff.
    def test_configure_shows_each_changed_field_in_diff_mode(self):
        lobby = dict(before_header='Lobby (%s)' % LOBBY, after_header='Lobby (%s)' % LOBBY,
                     before='DevName: Lobby\nIPAddr: 198.18.1.1\nKey: (the current key, not shown)\n',
                     after='DevName: Lobby 2\nIPAddr: 198.18.1.20\nKey: changed (new)\n')
        dock = dict(before_header='Dock (%s)' % DOCK, after_header='Dock (%s)' % DOCK,
                    before='DevName: Dock\n', after='DevName: Dock 2\n')
        for check in (True, False):
            with self.subTest(check=check):
                result, _ = self.run_module('configure', {'plan': self.plan}, check=check, diff=True,
                                            env={'RV_FAKE_FLEET_REKEY': LOBBY})
                self.assertFalse(result.get('failed'), result)
                self.assertEqual(result['diff'], [lobby, dock])
        result, _ = self.run_module('configure', {'plan': self.plan}, check=True,
                                    env={'RV_FAKE_FLEET_REKEY': LOBBY})
        self.assertNotIn('diff', result)

    # A device list never turns into options: every word of it goes after
    # "--", so ['--all'] names a device called --all, which no device is.
    def test_device_words_never_become_options(self):
        cases = [
            ('reboot', {'devices': ['--all']}),
            ('clock', {'devices': ['--force']}),
            ('logs', {'devices': ['--all'], 'dest': 'unused', 'output': os.path.join(self.dir.name, 'logs')}),
            ('firmware', {'image': self.image, 'devices': ['--all', '--force']}),
            ('configure', {'plan': self.plan, 'devices': ['--all']}),
        ]
        for name, args in cases:
            with self.subTest(module=name):
                result, _ = self.run_module(name, args)
                self.assertTrue(result.get('failed'), result)
                self.assertFalse(result.get('changed'), result)
                self.assertIn('--all' if '--all' in args['devices'] else '--force', result['msg'] + result['stderr'])
                for call in self.last_calls:
                    options = call[:call.index('--')] if '--' in call else call
                    self.assertFalse(set(options) & {'--all', '--force'}, call)

    # A word that names no device, or two, fails every module before
    # anything is sent, in check mode too, as relvanta-fleet refuses it; for
    # configure that is a word no row of the plan is for.
    def test_names_of_no_device_or_two_devices_fail(self):
        twin = {'RV_FAKE_FLEET_TWIN': DOCK}
        output = os.path.join(self.dir.name, 'logs')
        cases = [
            ('firmware', {'image': self.image, 'devices': ['Lobby']}, twin, 'more than one', 2),
            ('reboot', {'devices': ['Lobby']}, twin, 'more than one', 2),
            ('clock', {'devices': ['Lobby']}, twin, 'more than one', 2),
            ('logs', {'devices': ['Lobby'], 'dest': 'unused', 'output': output}, twin, 'more than one', 2),
            ('configure', {'plan': self.plan, 'devices': ['Lobby']}, twin, 'more than one', 2),
            ('configure', {'plan': self.plan, 'devices': ['Dock', 'Dcok']}, {}, 'Dcok', 5),
            ('reboot', {'devices': ['Dock', 'Dcok']}, {}, 'Dcok', 5),
        ]
        for name, args, env, why, refused in cases:
            for check in (False, True):
                with self.subTest(module=name, check=check, devices=args['devices']):
                    result, commands = self.run_module(name, args, check=check, env=env)
                    self.assertTrue(result.get('failed'), result)
                    self.assertFalse(result.get('changed'), result)
                    self.assertIn(why, result['msg'])
                    # A call past the scans and dry runs is one that
                    # relvanta-fleet refuses as a whole.
                    sent = [c for c in commands if c[0] != 'scan' and '--dry-run' not in c]
                    if sent:
                        self.assertEqual((len(sent), result['rc']), (1, refused), sent)

    # With all on a segment without devices there is nothing to do: every
    # module ends ok and unchanged, in check mode as in a run.
    def test_all_on_an_empty_segment_is_ok_and_unchanged(self):
        cases = [
            ('clock', {'all': True}),
            ('reboot', {'all': True}),
            ('logs', {'all': True, 'dest': 'unused', 'output': os.path.join(self.dir.name, 'logs')}),
            ('firmware', {'image': self.image, 'all': True, 'version': '2.08.0'}),
            ('configure', {'plan': self.plan}),
            ('devices', {'status': True}),
        ]
        for name, args in cases:
            for check in (False, True):
                with self.subTest(module=name, check=check):
                    result, _ = self.run_module(name, args, check=check, env={'RV_FAKE_FLEET_EMPTY': '1'})
                    self.assertFalse(result.get('failed'), result)
                    self.assertFalse(result['changed'], result)

    # A failed task carries relvanta-fleet's exit status, its standard error
    # and the command, also when the program wrote no JSON document.
    def test_failures_carry_the_programs_reason(self):
        reason = 'relvanta-fleet: cannot enter the data folder'
        cases = [
            ('devices', {}, {'RV_FAKE_FLEET_BROKEN': '1'}, 1, reason, 'scan'),
            ('reboot', {'all': True}, {'RV_FAKE_FLEET_BROKEN': '0'}, 0, reason, 'reboot'),
            ('clock', {'all': True}, {'RV_FAKE_FLEET_BROKEN': '3'}, 3, reason, 'status'),
            ('reboot', {'all': True}, {'RV_FAKE_FLEET_FAIL': DOCK}, 1, '', 'reboot'),
            ('firmware', {'image': self.image, 'devices': ['Nobody']}, {}, 0, '', 'scan'),
            ('reboot', {'devices': ['Nobody']}, {}, 5, "relvanta-fleet: no device 'Nobody' answered the scan", 'reboot'),
        ]
        for name, args, env, rc, stderr, command in cases:
            with self.subTest(module=name, env=env):
                result, _ = self.run_module(name, args, env=env)
                self.assertTrue(result.get('failed'), result)
                self.assertEqual((result.get('rc'), result.get('stderr')), (rc, stderr), result)
                self.assertEqual(result.get('cmd'), [FAKE] + self.last_calls[-1])
                self.assertIn(command, result['cmd'])

    # A device that did not answer the scan (restarting, switched off) is
    # said as such, never as a wrong call.
    def test_a_device_that_did_not_answer_is_no_wrong_call(self):
        output = os.path.join(self.dir.name, 'logs')
        cases = [
            ('reboot', {'devices': ['Nobody']}, 'reboot'),
            ('clock', {'devices': ['Dock', 'Nobody']}, 'status'),
            ('logs', {'devices': ['Nobody'], 'dest': 'unused', 'output': output}, 'get-log'),
        ]
        for name, args, command in cases:
            with self.subTest(module=name):
                result, commands = self.run_module(name, args)
                self.assertTrue(result.get('failed'), result)
                self.assertEqual(result['rc'], 5, result)
                self.assertEqual(result['msg'],
                                 "no device answered the scan: relvanta-fleet %s (exit status 5): "
                                 "relvanta-fleet: no device 'Nobody' answered the scan" % command)
                self.assertEqual([c[0] for c in commands], [command])

    # A document of a form the collection does not know (from a later
    # program, or one from before the form was named) fails every module,
    # saying which form it got, with the program's exit status and command.
    def test_a_document_of_an_unknown_format_is_refused(self):
        cases = [
            ('devices', {}, '2', '2'),
            ('reboot', {'all': True}, '"1"', '"1"'),
            ('clock', {'all': True}, 'none', 'none'),
            ('configure', {'plan': self.plan}, 'true', 'true'),
        ]
        for name, args, form, said in cases:
            with self.subTest(module=name, format=form):
                result, _ = self.run_module(name, args, env={'RV_FAKE_FLEET_FORMAT': form})
                self.assertTrue(result.get('failed'), result)
                self.assertFalse(result.get('changed'), result)
                self.assertIn('wrote a JSON document of format %s, which this collection does not read '
                              '(it reads format 1)' % said, result['msg'])
                self.assertEqual(result['rc'], 0)
                self.assertEqual(result['cmd'], [FAKE] + self.last_calls[-1])

    # The logs action: in check mode the module's changed stands; in a run
    # the logs land in folders of their own user only, and are private too.
    def test_logs_on_the_controller(self):
        dest = os.path.join(self.dir.name, 'kept')
        task = {'name': 'logs', 'relvanta.doorlock.logs': {'all': True, 'dest': dest}}
        [result] = self.run_play([task], check=True)
        self.assertFalse(result.get('failed'), result)
        self.assertTrue(result['changed'], result)
        self.assertFalse(os.path.exists(dest))
        [result] = self.run_play([task])
        self.assertFalse(result.get('failed'), result)
        self.assertTrue(result['changed'], result)
        folder = os.path.join(dest, 'localhost')
        logs = sorted(os.listdir(folder))
        self.assertEqual(logs, ['025256221001.Log', '025256221002.Log'])
        modes = [(path, stat.S_IMODE(os.stat(path).st_mode))
                 for path in [dest, folder] + [os.path.join(folder, log) for log in logs]]
        self.assertEqual(modes, [(dest, 0o700), (folder, 0o700)] +
                         [(os.path.join(folder, log), 0o600) for log in logs])

    # The logs land where ansible.builtin.fetch puts files: a relative dest
    # is the playbook's folder's, not the folder ansible-playbook runs in.
    # Under become they come too, though the login user cannot read them
    # (the connection rv_login_user), and the result names no file of the
    # workstation's temporary folder, which is gone.
    def test_logs_land_where_fetch_puts_them(self):
        absolute = os.path.join(self.dir.name, 'elsewhere')
        become = {'become': True, 'become_method': 'su'}
        cases = [
            ('kept', {}, os.path.join(self.dir.name, 'book', 'kept')),
            (absolute, become, absolute),
            ('private', become, os.path.join(self.dir.name, 'book', 'private')),
        ]
        for dest, escalation, landed in cases:
            with self.subTest(dest=dest, become=bool(escalation)):
                task = dict({'name': 'logs', 'relvanta.doorlock.logs': {'all': True, 'dest': dest}},
                            **escalation)
                [result] = self.run_play([task], connection='rv_login_user')
                self.assertFalse(result.get('failed'), result)
                folder = os.path.join(landed, 'localhost')
                kept = []
                for log in ('025256221001.Log', '025256221002.Log'):
                    with open(os.path.join(folder, log)) as f:
                        kept.append((f.read(), stat.S_IMODE(os.fstat(f.fileno()).st_mode)))
                self.assertEqual(kept, [('log of Lobby\n', 0o600), ('log of Dock\n', 0o600)])
                self.assertEqual(sorted(log['dest'] for log in result['logs']),
                                 [os.path.join(folder, '025256221001.Log'),
                                  os.path.join(folder, '025256221002.Log')])
                self.assertNotIn(os.path.join(self.dir.name, 'remote-tmp'), json.dumps(result))

    # A working folder that is not there fails the task before
    # relvanta-fleet runs, in check mode too, saying that the modules do not
    # make it; a file in its place is no folder.
    def test_a_missing_working_folder_is_named_plainly(self):
        missing = os.path.join(self.dir.name, 'not-made')
        cases = [
            (missing, 'working_folder %s does not exist on the workstation; the modules do not make it'
             % missing),
            (self.image, 'working_folder %s is not a folder' % self.image),
        ]
        for folder, why in cases:
            for check in (False, True):
                with self.subTest(folder=folder, check=check):
                    result, commands = self.run_module('clock', {'all': True, 'working_folder': folder},
                                                       check=check)
                    self.assertTrue(result.get('failed'), result)
                    self.assertIn(why, result['msg'])
                    self.assertEqual(commands, [])

    # devices with status: a device whose status cannot be read fails
    # alone; the task is ok, and its result has the same keys whether every
    # status was read, some were not, or relvanta-fleet did not run.
    def test_devices_whose_status_cannot_be_read_fail_alone(self):
        result, _ = self.run_module('devices', {'status': True}, env={'RV_FAKE_FLEET_FAIL': DOCK})
        self.assertFalse(result.get('failed'), result)
        self.assertEqual([(d['MacAddr'], d['status_read'], d['status_reason'], 'Time' in d)
                          for d in result['devices']],
                         [(LOBBY, True, '', True), (DOCK, False, 'no answer', False)])
        self.assertEqual([(d['MacAddr'], d['Result'], d['Reason']) for d in result['failed_devices']],
                         [(DOCK, 'failed', 'no answer')])
        self.assertEqual(result['ansible_facts']['doorlock_devices'], result['devices'])
        whole, _ = self.run_module('devices', {'status': True})
        self.assertFalse(whole.get('failed'), whole)
        self.assertEqual([(d['MacAddr'], d['status_read'], 'Time' in d) for d in whole['devices']],
                         [(LOBBY, True, True), (DOCK, True, True)])
        self.assertEqual(whole['failed_devices'], [])
        broken, _ = self.run_module('devices', {'status': True}, env={'RV_FAKE_FLEET_BROKEN': '3'})
        self.assertTrue(broken.get('failed'), broken)
        unread, _ = self.run_module('devices', {'status': True},
                                    env={'RV_FAKE_FLEET_BROKEN': '3', 'RV_FAKE_FLEET_BROKEN_COMMAND': 'status'})
        self.assertTrue(unread.get('failed'), unread)
        self.assertEqual([(d['MacAddr'], d['status_read']) for d in unread['devices']],
                         [(LOBBY, False), (DOCK, False)])
        self.assertEqual([d['MacAddr'] for d in unread['failed_devices']], [LOBBY, DOCK])
        self.assertIn('cannot enter the data folder', unread['failed_devices'][0]['Reason'])
        shape = set(whole) - {'warnings'}
        self.assertEqual([shape - set(r) for r in (result, broken, unread)], [set(), set(), set()])

    # A plan kept encrypted with ansible-vault reaches relvanta-fleet
    # decrypted, in check mode and in a run; its decrypted copy does not
    # stay behind on the controller.
    def test_a_vaulted_plan_reaches_the_program_decrypted(self):
        self.vaulted(self.plan, 'doors')
        local_tmp = os.path.join(self.dir.name, 'local-tmp')
        leftovers = {'name': 'leftovers', 'ansible.builtin.find': {
            'paths': local_tmp, 'recurse': True, 'contains': 'MacAddr,.*'}}
        task = {'name': 'configure', 'relvanta.doorlock.configure': {'plan': self.plan},
                'ignore_errors': True}
        for check in (True, False):
            with self.subTest(check=check):
                configured, left = self.run_play([task, leftovers], check=check, vault_password='doors')
                self.assertFalse(configured.get('failed'), configured)
                self.assertTrue(configured['changed'], configured)
                self.assertEqual([c['MacAddr'] for c in configured['changes']], [LOBBY, DOCK])
                self.assertEqual([f['path'] for f in left['files']], [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
