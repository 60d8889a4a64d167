"""KDE's global shortcut service, as much of it as a program registering its own actions uses.

setShortcut answers the keys it was given, or none for an action listed in the parameter
"taken" (as the real service does when another action owns the keys). The component object
exists from the start so a test can emit its globalShortcutPressed signal.
"""

import dbus

BUS_NAME = 'org.kde.kglobalaccel'
MAIN_OBJ = '/kglobalaccel'
MAIN_IFACE = 'org.kde.KGlobalAccel'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.taken = list(parameters.get('taken', []))
    mock.AddMethods(MAIN_IFACE, [
        ('doRegister', 'as', '', ''),
        ('setShortcut', 'asaiu', 'ai', 'ret = dbus.Array([], signature="i") if args[0][1] in self.taken else args[1]'),
        ('setInactive', 'as', '', ''),
    ])
    mock.AddObject('/component/quillmoth', 'org.kde.kglobalaccel.Component', {}, [])
