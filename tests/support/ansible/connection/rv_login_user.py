# A connection for the tests of the collection: this machine, as the local
# connection reaches it, but with the login user of a workstation reached
# over SSH with become, who cannot read the files the become user made.
# Fetching a file under become fails here as it does there.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible.errors import AnsibleError
from ansible.plugins.connection.local import Connection as LocalConnection

DOCUMENTATION = '''
name: rv_login_user
short_description: this machine, whose login user reads no file of the become user
description:
  - The local connection, except that fetching a file fails under become.
'''


class Connection(LocalConnection):

    transport = 'rv_login_user'

    def fetch_file(self, in_path, out_path):
        if self.become:
            raise AnsibleError('%s: permission denied for the login user' % in_path)
        return super(Connection, self).fetch_file(in_path, out_path)
