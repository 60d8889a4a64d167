"""GNOME's idle monitor (the core monitor): idle watches get ids from 1, user-active watches
from 100; GetIdletime answers the parameter "idletime" (ms, default 0). A test fires a watch with
EmitSignal WatchFired(id).
"""

import dbus

BUS_NAME = 'org.gnome.Mutter.IdleMonitor'
MAIN_OBJ = '/org/gnome/Mutter/IdleMonitor/Core'
MAIN_IFACE = 'org.gnome.Mutter.IdleMonitor'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('AddIdleWatch', 't', 'u', 'ret = dbus.UInt32(1)'),
        ('AddUserActiveWatch', '', 'u', 'ret = dbus.UInt32(100)'),
        ('RemoveWatch', 'u', '', ''),
        ('GetIdletime', '', 't', 'ret = dbus.UInt64(%d)' % parameters.get('idletime', 0)),
    ])
