<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutBox</name>
    <message>
        <source>About Quillmoth</source>
        <translation>Über Quillmoth</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Keeps the computer awake from the system tray.</source>
        <translation>Hält den Computer aus der Kontrollleiste heraus wach.</translation>
    </message>
    <message>
        <source>Check This Desktop…</source>
        <translation>Diesen Desktop prüfen …</translation>
    </message>
    <message>
        <source>Check This Desktop</source>
        <translation>Diesen Desktop prüfen</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <source>The check could not run.</source>
        <translation>Die Prüfung konnte nicht laufen.</translation>
    </message>
</context>
<context>
    <name>AddApplicationDialog</name>
    <message>
        <source>Add Application</source>
        <translation>Anwendung hinzufügen</translation>
    </message>
    <message>
        <source>Keep Awake While an Application Runs</source>
        <translation>Wach halten, solange eine Anwendung läuft</translation>
    </message>
    <message>
        <source>Quillmoth keeps the computer awake while one of the chosen applications runs.</source>
        <translation>Quillmoth hält den Computer wach, solange eine der gewählten Anwendungen läuft.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Search applications</source>
        <translation>Anwendungen durchsuchen</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Anwendungen</translation>
    </message>
    <message>
        <source>Or a program&apos;s name:</source>
        <translation>Oder der Name eines Programms:</translation>
    </message>
    <message>
        <source>blender</source>
        <translation>blender</translation>
    </message>
    <message>
        <source>Program name</source>
        <translation>Programmname</translation>
    </message>
    <message>
        <source>A program&apos;s file name, without a folder or spaces.</source>
        <translation>Der Dateiname eines Programms, ohne Ordner und Leerzeichen.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>BatteryMenuItems</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>%1%</source>
        <comment>battery percentage</comment>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Stop on Low Battery: %1</source>
        <translation>Bei schwachem Akku beenden: %1</translation>
    </message>
    <message>
        <source>Stop When Unplugged</source>
        <translation>Beim Trennen vom Netz beenden</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Quillmoth could not be started: %1</source>
        <translation>Quillmoth konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>--until needs one time of day, such as 17:30</source>
        <translation>--until braucht eine Uhrzeit, etwa 17:30</translation>
    </message>
    <message>
        <source>Usage: quillmoth [COMMAND]

Without a command, starts Quillmoth in the system tray.

Commands for the running program:
  start [DURATION]        keep awake for DURATION (30m, 2h, 1h30m, forever),
                          or for the length chosen in the panel
  start --until HH:MM     keep awake until that time (today, or tomorrow
                          once it has passed)
  stop                    stop keeping awake
  toggle                  start keeping awake, or stop if a session runs
  extend DURATION         add DURATION to the running session
  status [--json]         show what Quillmoth is doing
  lock                    lock the screen

Works without the tray program too:
  run [--display] -- COMMAND [ARG...]
                          keep awake (and with --display, keep the display on)
                          while COMMAND runs; exits with its status
  doctor [--json]         check what this desktop offers Quillmoth

  -h, --help              show this help
  --version               show the version
</source>
        <translation>Aufruf: quillmoth [BEFEHL]

Ohne Befehl startet Quillmoth im Systembereich der Kontrollleiste.

Befehle an das laufende Programm:
  start [DAUER]           für DAUER wach halten (30m, 2h, 1h30m, forever)
                          oder für die im Bedienfeld gewählte Dauer
  start --until HH:MM     bis zu dieser Uhrzeit wach halten (heute oder,
                          wenn sie vorbei ist, morgen)
  stop                    nicht mehr wach halten
  toggle                  wach halten, oder beenden, wenn eine Sitzung läuft
  extend DAUER            die laufende Sitzung um DAUER verlängern
  status [--json]         zeigen, was Quillmoth gerade tut
  lock                    den Bildschirm sperren

Funktioniert auch ohne das Programm in der Kontrollleiste:
  run [--display] -- BEFEHL [ARG...]
                          wach halten (mit --display auch den Bildschirm an lassen),
                          solange BEFEHL läuft; endet mit dessen Status
  doctor [--json]         prüfen, was dieser Desktop Quillmoth bietet

  -h, --help              diese Hilfe zeigen
  --version               die Version zeigen
</translation>
    </message>
    <message>
        <source>Try &apos;quillmoth --help&apos;.</source>
        <translation>Siehe &apos;quillmoth --help&apos;.</translation>
    </message>
    <message>
        <source>no session bus, so Quillmoth cannot be reached</source>
        <translation>kein Sitzungsbus, daher ist Quillmoth nicht erreichbar</translation>
    </message>
    <message>
        <source>Quillmoth is not running (start it with &apos;quillmoth&apos;)</source>
        <translation>Quillmoth läuft nicht (starten mit &apos;quillmoth&apos;)</translation>
    </message>
    <message>
        <source>status takes only --json</source>
        <translation>status kennt nur --json</translation>
    </message>
    <message>
        <source>start takes at most one duration</source>
        <translation>start nimmt höchstens eine Dauer</translation>
    </message>
    <message>
        <source>extend needs one duration, such as 15m or 1h</source>
        <translation>extend braucht eine Dauer, etwa 15m oder 1h</translation>
    </message>
    <message>
        <source>%1 takes no arguments</source>
        <translation>%1 nimmt keine Argumente</translation>
    </message>
    <message>
        <source>unknown option for run: %1</source>
        <translation>unbekannte Option für run: %1</translation>
    </message>
    <message>
        <source>run needs a command after --, as in: quillmoth run -- make</source>
        <translation>run braucht nach -- einen Befehl, etwa: quillmoth run -- make</translation>
    </message>
    <message>
        <source>Keeping the computer awake while %1 runs</source>
        <translation>Hält den Computer wach, solange %1 läuft</translation>
    </message>
    <message>
        <source>could not keep the computer awake; running the command anyway</source>
        <translation>der Computer kann nicht wach gehalten werden; der Befehl läuft trotzdem</translation>
    </message>
    <message>
        <source>cannot run %1: %2</source>
        <translation>%1 kann nicht ausgeführt werden: %2</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>unbekannter Befehl: %1</translation>
    </message>
    <message>
        <source>the Quillmoth on this session bus belongs to another account; not using it</source>
        <translation>das Quillmoth auf diesem Sitzungsbus gehört einem anderen Konto; es wird nicht verwendet</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>unbekannte Option: %1</translation>
    </message>
</context>
<context>
    <name>ControlPanel</name>
    <message>
        <source>Lock Screen</source>
        <translation>Bildschirm sperren</translation>
    </message>
    <message>
        <source>Lock Screen with the desktop&apos;s lock screen (%1). The computer stays awake underneath</source>
        <translation>Mit der Bildschirmsperre des Desktops sperren (%1). Der Computer bleibt darunter wach</translation>
    </message>
    <message>
        <source>Lock Screen with the desktop&apos;s lock screen. The computer stays awake underneath</source>
        <translation>Mit der Bildschirmsperre des Desktops sperren. Der Computer bleibt darunter wach</translation>
    </message>
    <message>
        <source>This desktop may not honour keep-awake</source>
        <translation>Dieser Desktop hält den Computer womöglich nicht wach</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message numerus="yes">
        <source>%n hours</source>
        <translation>
            <numerusform>%n Stunde</numerusform>
            <numerusform>%n Stunden</numerusform>
        </translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 Minute</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes</source>
        <translation>
            <numerusform>%n Minute</numerusform>
            <numerusform>%n Minuten</numerusform>
        </translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 Sekunde</translation>
    </message>
    <message numerus="yes">
        <source>%n seconds</source>
        <translation>
            <numerusform>%n Sekunde</numerusform>
            <numerusform>%n Sekunden</numerusform>
        </translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the parts of a duration</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>Sleeps when you close the lid</source>
        <translation>Schläft beim Zuklappen</translation>
    </message>
    <message>
        <source>Keeps running when you close the lid</source>
        <translation>Läuft beim Zuklappen weiter</translation>
    </message>
    <message>
        <source>Retry lid-closed mode</source>
        <translation>Betrieb mit geschlossenem Deckel erneut versuchen</translation>
    </message>
    <message>
        <source>Waiting for approval…</source>
        <translation>Warte auf Freigabe …</translation>
    </message>
    <message>
        <source>Approval cancelled</source>
        <translation>Freigabe abgebrochen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut</translation>
    </message>
    <message>
        <source>Couldn&apos;t change setting</source>
        <translation>Einstellung nicht geändert</translation>
    </message>
    <message>
        <source>Needs password</source>
        <translation>Passwort nötig</translation>
    </message>
    <message>
        <source>Setting up…</source>
        <translation>Wird eingerichtet …</translation>
    </message>
    <message>
        <source>Skip prompts</source>
        <translation>Ohne Nachfrage</translation>
    </message>
    <message>
        <source>Skip password prompts</source>
        <translation>Passwortabfragen überspringen</translation>
    </message>
    <message>
        <source>Couldn&apos;t change autostart</source>
        <translation>Autostart nicht geändert</translation>
    </message>
    <message>
        <source>Starts when you log in</source>
        <translation>Startet bei der Anmeldung</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Screen stays lit while awake</source>
        <translation>Bildschirm bleibt an, solange wach</translation>
    </message>
    <message>
        <source>Screen can sleep while awake</source>
        <translation>Bildschirm darf ausgehen</translation>
    </message>
    <message>
        <source>Lock Screen (%1). The computer stays awake underneath</source>
        <translation>Bildschirm sperren (%1). Der Computer bleibt darunter wach</translation>
    </message>
    <message>
        <source>Lock Screen. The computer stays awake underneath</source>
        <translation>Bildschirm sperren. Der Computer bleibt darunter wach</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Stop Keeping Awake</source>
        <translation>Nicht mehr wach halten</translation>
    </message>
    <message>
        <source>Keep Awake for %1</source>
        <translation>%1 wach halten</translation>
    </message>
    <message>
        <source>Keep Awake (No Time Limit)</source>
        <translation>Wach halten (unbegrenzt)</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>Keeps the computer awake until you turn it off</source>
        <translation>Hält den Computer wach, bis Sie es ausschalten</translation>
    </message>
    <message>
        <source>Keeps the computer awake for %1</source>
        <translation>Hält den Computer %1 lang wach</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Verbleibend</translation>
    </message>
    <message>
        <source>Awake for</source>
        <translation>Wach seit</translation>
    </message>
    <message>
        <source>Since %1</source>
        <translation>Seit %1</translation>
    </message>
</context>
<context>
    <name>ControlView</name>
    <message>
        <source>Quillmoth, %1</source>
        <translation>Quillmoth, %1</translation>
    </message>
    <message>
        <source>More Options</source>
        <translation>Weitere Optionen</translation>
    </message>
    <message>
        <source>Lock Screen</source>
        <translation>Bildschirm sperren</translation>
    </message>
    <message>
        <source>Covers the screen until you enter your password</source>
        <translation>Verdeckt den Bildschirm, bis Sie Ihr Passwort eingeben</translation>
    </message>
    <message>
        <source>Awake with lid closed</source>
        <translation>Zugeklappt wach</translation>
    </message>
    <message>
        <source>Keep display on</source>
        <translation>Bildschirm anlassen</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Bei Anmeldung öffnen</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>%1 hinzufügen</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Duration presets</source>
        <translation>Vorgaben für die Dauer</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Bis …</translation>
    </message>
    <message>
        <source>Until a time of day</source>
        <translation>Bis zu einer Uhrzeit</translation>
    </message>
    <message>
        <source>17:30</source>
        <translation>17:30</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Start until this time</source>
        <translation>Bis zu dieser Uhrzeit starten</translation>
    </message>
</context>
<context>
    <name>DurationText</name>
    <message>
        <source>&quot;%1&quot; is not a time of day (try 17:30)</source>
        <translation>„%1“ ist keine Uhrzeit (etwa 17:30)</translation>
    </message>
    <message>
        <source>a duration is missing</source>
        <translation>eine Dauer fehlt</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a length of time here</source>
        <translation>„%1“ ist hier keine Zeitspanne</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a duration (try 30m, 2h, 1h30m or forever)</source>
        <translation>„%1“ ist keine Dauer (etwa 30m, 2h, 1h30m oder forever)</translation>
    </message>
    <message>
        <source>the duration must be longer than zero</source>
        <translation>die Dauer muss größer als null sein</translation>
    </message>
    <message>
        <source>the duration must be at most 366 days</source>
        <translation>die Dauer darf höchstens 366 Tage betragen</translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>%1 hr</source>
        <translation>%1 Std.</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 Std. %2 Min.</translation>
    </message>
    <message>
        <source>%1m</source>
        <comment>minutes on a preset chip</comment>
        <translation>%1m</translation>
    </message>
    <message>
        <source>%1h</source>
        <comment>hours on a preset chip</comment>
        <translation>%1h</translation>
    </message>
</context>
<context>
    <name>HotKeys</name>
    <message>
        <source>Lock Screen</source>
        <translation>Bildschirm sperren</translation>
    </message>
    <message>
        <source>Start or Stop Keeping Awake</source>
        <translation>Wach halten beginnen oder beenden</translation>
    </message>
    <message>
        <source>Quillmoth: Lock Screen</source>
        <translation>Quillmoth: Bildschirm sperren</translation>
    </message>
    <message>
        <source>Quillmoth: Start or Stop Keeping Awake</source>
        <translation>Quillmoth: Wach halten beginnen oder beenden</translation>
    </message>
</context>
<context>
    <name>LockNoteDialog</name>
    <message>
        <source>Lock Screen Note</source>
        <translation>Notiz auf dem Sperrbildschirm</translation>
    </message>
    <message>
        <source>Shown on the lock screen, under the clock.</source>
        <translation>Wird auf dem Sperrbildschirm unter der Uhr angezeigt.</translation>
    </message>
    <message>
        <source>Back in 10</source>
        <translation>Bin in 10 Minuten zurück</translation>
    </message>
    <message>
        <source>Lock screen note</source>
        <translation>Notiz auf dem Sperrbildschirm</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Notiz entfernen</translation>
    </message>
</context>
<context>
    <name>LockView</name>
    <message>
        <source>Note: %1</source>
        <translation>Notiz: %1</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
</context>
<context>
    <name>LockViewModel</name>
    <message>
        <source>Enter Password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Wrong password. Wait a moment</source>
        <translation>Falsches Passwort. Einen Moment bitte</translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>Falsches Passwort</translation>
    </message>
    <message>
        <source>Enter your password to unlock</source>
        <translation>Geben Sie Ihr Passwort ein, um zu entsperren</translation>
    </message>
    <message>
        <source>Unlocked</source>
        <translation>Entsperrt</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Fingerabdruck</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Fingerprint not recognised. Try again</source>
        <translation>Fingerabdruck nicht erkannt. Bitte erneut versuchen</translation>
    </message>
    <message>
        <source>Scan your finger or enter your password</source>
        <translation>Finger auflegen oder Passwort eingeben</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>The autostart entry could not be changed.</source>
        <translation>Der Autostart-Eintrag konnte nicht geändert werden.</translation>
    </message>
</context>
<context>
    <name>LogindLidControl</name>
    <message>
        <source>Keeping the computer running with the lid closed</source>
        <translation>Hält den Computer bei geschlossenem Deckel in Betrieb</translation>
    </message>
</context>
<context>
    <name>PowerManagement</name>
    <message>
        <source>This desktop may not honour keep-awake: neither a desktop service nor the compositor took the request, only the system&apos;s inhibitor lock. Idle daemons that ignore it (swayidle before 1.8) can still lock or blank the screen.</source>
        <translation>Dieser Desktop hält den Computer möglicherweise nicht wach: Weder ein Desktop-Dienst noch der Compositor hat die Anfrage angenommen, nur die Inhibitor-Sperre des Systems. Leerlaufdienste, die sie nicht beachten (swayidle vor 1.8), können den Bildschirm trotzdem sperren oder abschalten.</translation>
    </message>
</context>
<context>
    <name>Prefs</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message numerus="yes">
        <source>After %n Minutes</source>
        <translation>
            <numerusform>Nach %n Minute</numerusform>
            <numerusform>Nach %n Minuten</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QuickMenu</name>
    <message>
        <source>Add Application…</source>
        <translation>Programm hinzufügen…</translation>
    </message>
    <message>
        <source>While These Applications Run:</source>
        <translation>Solange diese Programme laufen:</translation>
    </message>
    <message>
        <source>Only on AC Power</source>
        <translation>Nur am Netzteil</translation>
    </message>
    <message>
        <source>While Media Plays</source>
        <translation>Solange Medien spielen</translation>
    </message>
    <message>
        <source>Keep Awake Automatically</source>
        <translation>Automatisch wach halten</translation>
    </message>
    <message>
        <source>Listed in the desktop&apos;s keyboard shortcut settings</source>
        <translation>In den Tastenkürzel-Einstellungen der Arbeitsumgebung aufgeführt</translation>
    </message>
    <message>
        <source>Registering with the desktop…</source>
        <translation>Wird bei der Arbeitsumgebung angemeldet …</translation>
    </message>
    <message>
        <source>Not available on this desktop</source>
        <translation>In dieser Arbeitsumgebung nicht verfügbar</translation>
    </message>
    <message>
        <source>Not available on this desktop. Add to its configuration:</source>
        <translation>In dieser Arbeitsumgebung nicht verfügbar. Fügen Sie ihrer Konfiguration hinzu:</translation>
    </message>
    <message numerus="yes">
        <source>Add %n Minutes</source>
        <translation>
            <numerusform>%n Minute hinzufügen</numerusform>
            <numerusform>%n Minuten hinzufügen</numerusform>
        </translation>
    </message>
    <message>
        <source>Add 1 Hour</source>
        <translation>1 Stunde hinzufügen</translation>
    </message>
    <message>
        <source>No Time Limit</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Stop Keeping Awake</source>
        <translation>Nicht mehr wach halten</translation>
    </message>
    <message>
        <source>Keep Awake (No Time Limit)</source>
        <translation>Wach halten (unbegrenzt)</translation>
    </message>
    <message>
        <source>Keep Awake for %1</source>
        <translation>%1 wach halten</translation>
    </message>
    <message>
        <source>Restart Timer With…</source>
        <translation>Zeit neu starten mit …</translation>
    </message>
    <message>
        <source>Other Durations</source>
        <translation>Andere Dauer</translation>
    </message>
    <message>
        <source>Lock Screen</source>
        <translation>Bildschirm sperren</translation>
    </message>
    <message>
        <source>Lock When Idle</source>
        <translation>Bei Inaktivität sperren</translation>
    </message>
    <message>
        <source>Lock Screen Note…</source>
        <translation>Notiz auf dem Sperrbildschirm …</translation>
    </message>
    <message>
        <source>Safety</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Keep Awake With Lid Closed</source>
        <translation>Bei geschlossenem Deckel wach halten</translation>
    </message>
    <message>
        <source>Keep Display On</source>
        <translation>Bildschirm anlassen</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Bei Anmeldung öffnen</translation>
    </message>
    <message>
        <source>About Quillmoth</source>
        <translation>Über Quillmoth</translation>
    </message>
    <message>
        <source>Quit Quillmoth</source>
        <translation>Quillmoth beenden</translation>
    </message>
    <message>
        <source>Skip Password Prompts…</source>
        <translation>Passwortabfragen überspringen …</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Wach halten</translation>
    </message>
    <message>
        <source>Use Keyboard Shortcuts</source>
        <translation>Tastenkürzel verwenden</translation>
    </message>
    <message numerus="yes">
        <source>Add %n Hours</source>
        <translation>
            <numerusform>%n Stunde hinzufügen</numerusform>
            <numerusform>%n Stunden hinzufügen</numerusform>
        </translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Kept Awake By…</source>
        <translation>Wach gehalten von …</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1: %2 (%3)</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message>
        <source>%1 — this app</source>
        <translation>%1 – diese App</translation>
    </message>
    <message>
        <source>No Program Keeps the Computer Awake</source>
        <translation>Kein Programm hält den Computer wach</translation>
    </message>
</context>
<context>
    <name>SleepManager</name>
    <message>
        <source>The system refused to stay awake</source>
        <translation>Das System lehnt es ab, wach zu bleiben</translation>
    </message>
    <message>
        <source>Awake until you turn it off</source>
        <translation>Wach, bis Sie es ausschalten</translation>
    </message>
    <message>
        <source>Awake until %1</source>
        <translation>Wach bis %1</translation>
    </message>
    <message>
        <source>Awake until tomorrow %1</source>
        <translation>Wach bis morgen %1</translation>
    </message>
    <message>
        <source>Awake until %1 %2</source>
        <extracomment>%1 is the short weekday name, %2 the time</extracomment>
        <translation>Wach bis %1 %2</translation>
    </message>
    <message>
        <source>Off. The computer sleeps as usual</source>
        <translation>Aus. Schläft wie gewohnt</translation>
    </message>
    <message>
        <source>Time&apos;s up. The computer sleeps as usual</source>
        <translation>Zeit um. Schläft wie gewohnt</translation>
    </message>
    <message>
        <source>Stopped. Power unplugged</source>
        <translation>Beendet. Netzteil getrennt</translation>
    </message>
    <message>
        <source>Stopped. The computer was running hot</source>
        <translation>Beendet. Der Computer wurde zu heiß</translation>
    </message>
    <message>
        <source>Stopped at %1% battery</source>
        <translation>Beendet bei %1 % Akku</translation>
    </message>
    <message>
        <source>Keeping the computer awake on request</source>
        <translation>Hält den Computer auf Wunsch wach</translation>
    </message>
</context>
<context>
    <name>StatusIcon</name>
    <message>
        <source>Quillmoth is keeping the computer awake</source>
        <translation>Quillmoth hält den Computer wach</translation>
    </message>
</context>
<context>
    <name>ThermalMenuItems</name>
    <message>
        <source>Stop If the Computer Gets Hot</source>
        <translation>Beenden, wenn der Computer heiß wird</translation>
    </message>
</context>
<context>
    <name>TouchIDUnlock</name>
    <message>
        <source>Too many tries. Use your password for now.</source>
        <translation>Zu viele Versuche. Verwenden Sie vorerst Ihr Passwort.</translation>
    </message>
</context>
<context>
    <name>ScreenLock</name>
    <message>
        <source>This desktop offers no lock screen that Quillmoth can start.</source>
        <translation>Dieser Desktop bietet keine Bildschirmsperre, die Quillmoth starten kann.</translation>
    </message>
    <message>
        <source>Quillmoth&apos;s lock helper is not installed, and the desktop offers no lock screen.</source>
        <translation>Das Sperrhilfsprogramm von Quillmoth ist nicht installiert, und der Desktop bietet keine Bildschirmsperre.</translation>
    </message>
    <message>
        <source>There is no screen Quillmoth can cover, and the desktop offers no lock screen.</source>
        <translation>Es gibt keinen Bildschirm, den Quillmoth abdecken kann, und der Desktop bietet keine Bildschirmsperre.</translation>
    </message>
</context>
<context>
    <name>TrayDialogs</name>
    <message>
        <source>The desktop&apos;s lock screen did not come up, so the screen is still unlocked.</source>
        <translation>Die Bildschirmsperre des Desktops ist nicht erschienen, daher ist der Bildschirm weiterhin entsperrt.</translation>
    </message>
    <message>
        <source>Can&apos;t Lock the Screen</source>
        <translation>Bildschirm kann nicht gesperrt werden</translation>
    </message>
    <message>
        <source>Quillmoth couldn&apos;t find your user account to check a password against, so it left the screen unlocked.</source>
        <translation>Quillmoth hat Ihr Benutzerkonto zum Prüfen des Passworts nicht gefunden und den Bildschirm daher nicht gesperrt.</translation>
    </message>
    <message>
        <source>Quillmoth couldn&apos;t cover the screen or take the keyboard and pointer (another application may be holding them), so it left the screen unlocked.</source>
        <translation>Quillmoth konnte den Bildschirm nicht abdecken oder Tastatur und Zeiger nicht übernehmen (vielleicht hält eine andere Anwendung sie fest) und hat den Bildschirm daher nicht gesperrt.</translation>
    </message>
</context>
<context>
    <name>AutoAwake</name>
    <message>
        <source>Awake while media plays</source>
        <translation>Wach, solange Medien spielen</translation>
    </message>
    <message>
        <source>Awake while %1 runs</source>
        <translation>Wach, solange %1 läuft</translation>
    </message>
</context>
<context>
    <name>AwakeHolders</name>
    <message>
        <source>sleep</source>
        <translation>Ruhezustand</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>Leerlauf</translation>
    </message>
    <message>
        <source>lid</source>
        <translation>Deckel</translation>
    </message>
</context>
<context>
    <name>SessionNotices</name>
    <message>
        <source>Keeping awake ends in 1 minute</source>
        <translation>Wachhalten endet in 1 Minute</translation>
    </message>
    <message numerus="yes">
        <source>Keeping awake ends in %n minutes</source>
        <translation>
            <numerusform>Wachhalten endet in %n Minute</numerusform>
            <numerusform>Wachhalten endet in %n Minuten</numerusform>
        </translation>
    </message>
    <message>
        <source>+15 min</source>
        <translation>+15 Min.</translation>
    </message>
    <message>
        <source>Stop Now</source>
        <translation>Jetzt beenden</translation>
    </message>
    <message>
        <source>Quillmoth stopped keeping the computer awake.</source>
        <translation>Quillmoth hält den Computer nicht mehr wach.</translation>
    </message>
    <message>
        <source>Lid-closed mode is off</source>
        <translation>Modus bei geschlossenem Deckel ist aus</translation>
    </message>
    <message>
        <source>Quillmoth couldn't change the lid setting, so closing the lid puts the computer to sleep.</source>
        <translation>Quillmoth konnte die Deckel-Einstellung nicht ändern; beim Schließen des Deckels schläft der Computer ein.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Lid-closed mode needs your password</source>
        <translation>Modus bei geschlossenem Deckel braucht Ihr Passwort</translation>
    </message>
    <message>
        <source>The approval was cancelled, so closing the lid puts the computer to sleep.</source>
        <translation>Die Freigabe wurde abgebrochen; beim Schließen des Deckels schläft der Computer ein.</translation>
    </message>
    <message>
        <source>Skip Password Prompts…</source>
        <translation>Passwortabfragen überspringen …</translation>
    </message>
</context>
<context>
    <name>Doctor</name>
    <message>
        <source>Session: Wayland, with XWayland for X11 programs</source>
        <translation>Sitzung: Wayland, mit XWayland für X11-Programme</translation>
    </message>
    <message>
        <source>Session: Wayland (no X11 display)</source>
        <translation>Sitzung: Wayland (keine X11-Anzeige)</translation>
    </message>
    <message>
        <source>Session: X11</source>
        <translation>Sitzung: X11</translation>
    </message>
    <message>
        <source>Session: no graphical session found (no X11 display, no Wayland socket)</source>
        <translation>Sitzung: keine grafische Sitzung gefunden (keine X11-Anzeige, kein Wayland-Socket)</translation>
    </message>
    <message>
        <source>Run Quillmoth inside your desktop session, where DISPLAY or WAYLAND_DISPLAY is set.</source>
        <translation>Starten Sie Quillmoth in Ihrer Desktop-Sitzung, in der DISPLAY oder WAYLAND_DISPLAY gesetzt ist.</translation>
    </message>
    <message>
        <source>Desktop: not named (XDG_CURRENT_DESKTOP is empty)</source>
        <translation>Desktop: ohne Namen (XDG_CURRENT_DESKTOP ist leer)</translation>
    </message>
    <message>
        <source>Desktop: %1</source>
        <translation>Desktop: %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; logind is not reachable</source>
        <translation>Leerlauf-Sperren: %1; logind ist nicht erreichbar</translation>
    </message>
    <message>
        <source>Quillmoth needs systemd-logind on the system bus to keep the computer awake.</source>
        <translation>Quillmoth braucht systemd-logind auf dem Systembus, um den Computer wach zu halten.</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; Quillmoth uses logind's idle lock only</source>
        <translation>Leerlauf-Sperren: %1; Quillmoth nutzt nur die Leerlauf-Sperre von logind</translation>
    </message>
    <message>
        <source>This desktop offers no inhibitor of its own: if it still blanks or suspends while Quillmoth is on, set its power manager to honour applications' inhibitors.</source>
        <translation>Dieser Desktop bietet keine eigene Sperre: Wird der Bildschirm trotzdem dunkel oder schläft der Computer ein, stellen Sie seine Energieverwaltung so ein, dass sie die Sperren von Anwendungen beachtet.</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; Quillmoth uses logind and %2</source>
        <translation>Leerlauf-Sperren: %1; Quillmoth nutzt logind und %2</translation>
    </message>
    <message>
        <source>Tray: a StatusNotifier tray host runs</source>
        <translation>Kontrollleiste: ein StatusNotifier-Host läuft</translation>
    </message>
    <message>
        <source>Tray: an X11 system tray runs</source>
        <translation>Kontrollleiste: eine X11-Kontrollleiste läuft</translation>
    </message>
    <message>
        <source>Tray: no system tray runs</source>
        <translation>Kontrollleiste: keine läuft</translation>
    </message>
    <message>
        <source>Add a system tray to your panel (on GNOME, an AppIndicator extension); without one Quillmoth shows its panel as a window.</source>
        <translation>Fügen Sie Ihrer Leiste eine Kontrollleiste hinzu (unter GNOME eine AppIndicator-Erweiterung); ohne sie zeigt Quillmoth sein Fenster als normales Fenster.</translation>
    </message>
    <message>
        <source>Lock screen: drawn by Quillmoth over every display (X11)</source>
        <translation>Sperrbildschirm: von Quillmoth über alle Bildschirme gelegt (X11)</translation>
    </message>
    <message>
        <source>Shortcuts: the running Quillmoth holds none</source>
        <translation>Tastenkürzel: das laufende Quillmoth hält keine</translation>
    </message>
    <message>
        <source>Turn on Keyboard Shortcuts in the tray menu to use them.</source>
        <translation>Schalten Sie im Menü der Kontrollleiste die Tastenkürzel ein, um sie zu nutzen.</translation>
    </message>
    <message>
        <source>Shortcuts: another program holds Quillmoth's key combinations</source>
        <translation>Tastenkürzel: ein anderes Programm hält die Tastenkombinationen von Quillmoth</translation>
    </message>
    <message>
        <source>Polkit rule: installed (lid-closed mode needs no password)</source>
        <translation>Polkit-Regel: installiert (der Modus bei geschlossenem Deckel braucht kein Passwort)</translation>
    </message>
    <message>
        <source>Polkit rule: not installed (lid-closed mode asks for a password)</source>
        <translation>Polkit-Regel: nicht installiert (der Modus bei geschlossenem Deckel fragt nach einem Passwort)</translation>
    </message>
    <message>
        <source>Choose Skip Password Prompts… in the panel's More Options.</source>
        <translation>Wählen Sie „Passwortabfragen überspringen …“ unter „Weitere Optionen“ im Fenster.</translation>
    </message>
    <message>
        <source>Test inhibitor: refused</source>
        <translation>Test-Sperre: abgelehnt</translation>
    </message>
    <message>
        <source>logind or the desktop refused the inhibitor; check that you are in a local session (loginctl session-status) and that polkit allows inhibitors.</source>
        <translation>logind oder der Desktop hat die Sperre abgelehnt; prüfen Sie, ob Sie in einer lokalen Sitzung sind (loginctl session-status) und polkit Sperren erlaubt.</translation>
    </message>
    <message>
        <source>Test inhibitor: taken, but logind does not list it</source>
        <translation>Test-Sperre: gesetzt, aber logind führt sie nicht auf</translation>
    </message>
    <message>
        <source>Check that systemd-logind runs and that this session belongs to it.</source>
        <translation>Prüfen Sie, ob systemd-logind läuft und diese Sitzung verwaltet.</translation>
    </message>
    <message>
        <source>Test inhibitor: logind lists it, the desktop does not</source>
        <translation>Test-Sperre: logind führt sie auf, der Desktop nicht</translation>
    </message>
    <message>
        <source>Plasma may have blocked Quillmoth: unblock it in the battery applet's list of applications blocking sleep.</source>
        <translation>Plasma hat Quillmoth vielleicht blockiert: Heben Sie die Blockierung in der Liste der Anwendungen im Akku-Applet auf.</translation>
    </message>
    <message>
        <source>GNOME may ignore inhibitors of sandboxed applications: run Quillmoth outside the sandbox.</source>
        <translation>GNOME übergeht womöglich Sperren von Anwendungen in einer Sandbox: Starten Sie Quillmoth außerhalb der Sandbox.</translation>
    </message>
    <message>
        <source>Test inhibitor: seen by logind and by the desktop</source>
        <translation>Test-Sperre: von logind und vom Desktop gesehen</translation>
    </message>
    <message>
        <source>Test inhibitor: seen by logind</source>
        <translation>Test-Sperre: von logind gesehen</translation>
    </message>
    <message>
        <source>Lid: %1 handles it; lid-closed mode sets its lid action to do nothing while a session runs and puts it back afterwards</source>
        <translation>Deckel: %1 behandelt ihn; der Modus bei geschlossenem Deckel setzt dessen Aktion während einer Sitzung auf „Nichts tun“ und stellt sie danach zurück</translation>
    </message>
    <message>
        <source>Lid: %1 handles it; lid-closed mode takes logind's lid lock, which it may not honour</source>
        <translation>Deckel: %1 behandelt ihn; der Modus bei geschlossenem Deckel setzt die Deckel-Sperre von logind, die %1 womöglich nicht beachtet</translation>
    </message>
    <message>
        <source>If the computer still sleeps with the lid closed, set %1's lid action to do nothing.</source>
        <translation>Schläft der Computer bei geschlossenem Deckel trotzdem ein, stellen Sie die Deckel-Aktion von %1 auf „Nichts tun“.</translation>
    </message>
    <message>
        <source>Lid: logind handles it (action: %1); lid-closed mode takes logind's lid lock</source>
        <translation>Deckel: logind behandelt ihn (Aktion: %1); der Modus bei geschlossenem Deckel setzt die Deckel-Sperre von logind</translation>
    </message>
    <message>
        <source>Lid: logind does not say what it does with the lid</source>
        <translation>Deckel: logind sagt nicht, was es mit dem Deckel tut</translation>
    </message>
    <message>
        <source>Quillmoth needs systemd-logind for lid-closed mode.</source>
        <translation>Quillmoth braucht systemd-logind für den Modus bei geschlossenem Deckel.</translation>
    </message>
    <message>
        <source>Fingerprint: no reader found; the lock screen takes your password</source>
        <translation>Fingerabdruck: kein Lesegerät gefunden; der Sperrbildschirm nimmt Ihr Passwort</translation>
    </message>
    <message>
        <source>Fingerprint: fprintd is not available; the lock screen takes your password</source>
        <translation>Fingerabdruck: fprintd ist nicht verfügbar; der Sperrbildschirm nimmt Ihr Passwort</translation>
    </message>
    <message>
        <source>Install fprintd to unlock with a finger.</source>
        <translation>Installieren Sie fprintd, um mit dem Finger zu entsperren.</translation>
    </message>
    <message>
        <source>Fingerprint: a finger is enrolled</source>
        <translation>Fingerabdruck: ein Finger ist eingelernt</translation>
    </message>
    <message>
        <source>Fingerprint: a reader, but no enrolled finger</source>
        <translation>Fingerabdruck: ein Lesegerät, aber kein eingelernter Finger</translation>
    </message>
    <message>
        <source>Enrol a finger with fprintd-enroll.</source>
        <translation>Lernen Sie einen Finger mit fprintd-enroll ein.</translation>
    </message>
    <message>
        <source>%1: no answer in time</source>
        <translation>%1: keine Antwort in der Zeit</translation>
    </message>
    <message>
        <source>A service on the system bus did not answer; run the doctor again.</source>
        <translation>Ein Dienst auf dem Systembus hat nicht geantwortet; führen Sie die Prüfung erneut aus.</translation>
    </message>
    <message>
        <source>Test inhibitor</source>
        <translation>Test-Sperre</translation>
    </message>
    <message>
        <source>Lid</source>
        <translation>Deckel</translation>
    </message>
    <message>
        <source>Polkit rule</source>
        <translation>Polkit-Regel</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Fingerabdruck</translation>
    </message>
    <message>
        <source>%1: no system bus</source>
        <translation>%1: kein Systembus</translation>
    </message>
    <message>
        <source>Quillmoth needs the system D-Bus with systemd-logind.</source>
        <translation>Quillmoth braucht den System-D-Bus mit systemd-logind.</translation>
    </message>
    <message>
        <source>doctor takes only --json</source>
        <translation>doctor nimmt nur --json</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>Lock screen: drawn by Quillmoth on every output; the compositor holds it (Wayland session lock)</source>
        <translation>Sperrbildschirm: von Quillmoth auf jedem Ausgang gezeichnet; der Compositor hält ihn (Wayland-Sitzungssperre)</translation>
    </message>
    <message>
        <source>this compositor offers no session lock</source>
        <translation>dieser Compositor bietet keine Sitzungssperre</translation>
    </message>
    <message>
        <source>its lock helper is not installed</source>
        <translation>sein Sperrhelfer ist nicht installiert</translation>
    </message>
    <message>
        <source>there is no display to cover</source>
        <translation>es gibt keinen Bildschirm zum Abdecken</translation>
    </message>
    <message>
        <source>Lock screen: GNOME Shell's own (Quillmoth cannot draw one here: %1)</source>
        <translation>Sperrbildschirm: der von GNOME Shell (Quillmoth kann hier keinen zeichnen: %1)</translation>
    </message>
    <message>
        <source>Lock screen: the desktop's screen locker (Quillmoth cannot draw one here: %1)</source>
        <translation>Sperrbildschirm: die Bildschirmsperre des Desktops (Quillmoth kann hier keinen zeichnen: %1)</translation>
    </message>
    <message>
        <source>Lock screen: asked of logind for this session (Quillmoth cannot draw one here: %1)</source>
        <translation>Sperrbildschirm: bei logind für diese Sitzung angefordert (Quillmoth kann hier keinen zeichnen: %1)</translation>
    </message>
    <message>
        <source>Lock works only where a screen locker follows logind's lock request (loginctl lock-session), such as swayidle with a lock command or xss-lock; Quillmoth reports a lock that does not come up.</source>
        <translation>Sperren funktioniert nur, wo eine Bildschirmsperre der Sperranforderung von logind folgt (loginctl lock-session), etwa swayidle mit einem Sperrbefehl oder xss-lock; Quillmoth meldet eine Sperre, die nicht erscheint.</translation>
    </message>
    <message>
        <source>Lock screen: the desktop did not say in time whether it can lock</source>
        <translation>Sperrbildschirm: der Desktop hat nicht rechtzeitig gesagt, ob er sperren kann</translation>
    </message>
    <message>
        <source>Run the doctor again; if this stays, the desktop's lock service does not answer.</source>
        <translation>Führen Sie die Prüfung erneut aus; bleibt es so, antwortet der Sperrdienst des Desktops nicht.</translation>
    </message>
    <message>
        <source>Run a screen locker that follows logind's lock request (loginctl lock-session), or use a compositor with the session lock protocol.</source>
        <translation>Starten Sie eine Bildschirmsperre, die der Sperranforderung von logind folgt (loginctl lock-session), oder verwenden Sie einen Compositor mit dem Sitzungssperr-Protokoll.</translation>
    </message>
    <message>
        <source>Reinstall Quillmoth: its lock helper %1 is missing.</source>
        <translation>Installieren Sie Quillmoth neu: sein Sperrhelfer %1 fehlt.</translation>
    </message>
    <message>
        <source>Lock screen: none. %1</source>
        <translation>Sperrbildschirm: keiner. %1</translation>
    </message>
    <message>
        <source>Shortcuts: no X11 display to register them on</source>
        <translation>Tastenkürzel: kein X11-Bildschirm, auf dem sie registriert werden könnten</translation>
    </message>
    <message>
        <source>Run Quillmoth inside your desktop session, where DISPLAY is set.</source>
        <translation>Starten Sie Quillmoth in Ihrer Desktop-Sitzung, in der DISPLAY gesetzt ist.</translation>
    </message>
    <message>
        <source>Shortcuts: %1 registered (held by the running Quillmoth)</source>
        <translation>Tastenkürzel: %1 registriert (vom laufenden Quillmoth gehalten)</translation>
    </message>
    <message>
        <source>Shortcuts: %1 are free for Quillmoth to register</source>
        <translation>Tastenkürzel: %1 sind frei, Quillmoth kann sie registrieren</translation>
    </message>
    <message>
        <source>Free %1 in the program that holds them.</source>
        <translation>Geben Sie %1 in dem Programm frei, das sie hält.</translation>
    </message>
    <message>
        <source>Bind 'quillmoth toggle' and 'quillmoth lock' in your desktop's keyboard settings, or use the tray menu.</source>
        <translation>Legen Sie „quillmoth toggle“ und „quillmoth lock“ in den Tastatureinstellungen Ihres Desktops auf Tasten, oder nutzen Sie das Menü der Kontrollleiste.</translation>
    </message>
    <message>
        <source>Shortcuts: KDE's shortcut service (kglobalaccel) is not running</source>
        <translation>Tastenkürzel: der Kürzeldienst von KDE (kglobalaccel) läuft nicht</translation>
    </message>
    <message>
        <source>Shortcuts: %1 through KDE's shortcut service (change them in System Settings, Shortcuts)</source>
        <translation>Tastenkürzel: %1 über den Kürzeldienst von KDE (ändern unter Systemeinstellungen, Kurzbefehle)</translation>
    </message>
    <message>
        <source>Shortcuts: %1 as GNOME custom shortcuts that run 'quillmoth toggle' and 'quillmoth lock'</source>
        <translation>Tastenkürzel: %1 als eigene GNOME-Tastenkürzel, die „quillmoth toggle“ und „quillmoth lock“ ausführen</translation>
    </message>
    <message>
        <source>Shortcuts: %1 lets no program register global shortcuts</source>
        <translation>Tastenkürzel: %1 lässt kein Programm globale Tastenkürzel registrieren</translation>
    </message>
    <message>
        <source>Add these lines to its configuration:
%1
%2</source>
        <translation>Fügen Sie seiner Konfiguration diese Zeilen hinzu:
%1
%2</translation>
    </message>
    <message>
        <source>Shortcuts: this desktop offers no way to register them</source>
        <translation>Tastenkürzel: dieser Desktop bietet keinen Weg, sie zu registrieren</translation>
    </message>
    <message>
        <source>Shortcuts: %1 asked of the desktop portal (the desktop may ask you once to allow them)</source>
        <translation>Tastenkürzel: %1 beim Desktop-Portal angefordert (der Desktop fragt Sie eventuell einmal um Erlaubnis)</translation>
    </message>
    <message>
        <source>If they do nothing: %1</source>
        <translation>Wenn sie nichts tun: %1</translation>
    </message>
    <message>
        <source>Lock before you leave: Lock Screen, its shortcut or 'quillmoth lock'.</source>
        <translation>Sperren Sie vor dem Weggehen: „Bildschirm sperren“, sein Tastenkürzel oder „quillmoth lock“.</translation>
    </message>
    <message>
        <source>Idle lock: idle time from the X server</source>
        <translation>Bei Inaktivität sperren: Leerlaufzeit vom X-Server</translation>
    </message>
    <message>
        <source>Idle lock: idle time from GNOME's idle monitor, also while the computer is kept awake</source>
        <translation>Bei Inaktivität sperren: Leerlaufzeit von GNOMEs Leerlaufmonitor, auch während der Computer wach gehalten wird</translation>
    </message>
    <message>
        <source>Idle lock: this compositor reports no idle time to programs; Lock When Idle never fires</source>
        <translation>Bei Inaktivität sperren: Dieser Compositor meldet Programmen keine Leerlaufzeit; „Bei Inaktivität sperren“ greift nie</translation>
    </message>
    <message>
        <source>Idle lock: cannot fire while Quillmoth keeps the computer awake (this compositor stops counting idle time while an idle inhibitor is held)</source>
        <translation>Bei Inaktivität sperren: greift nicht, solange Quillmoth den Computer wach hält (dieser Compositor zählt keine Leerlaufzeit, solange eine Leerlauf-Sperre gehalten wird)</translation>
    </message>
    <message>
        <source>Compositors offering version 2 of the ext-idle-notify protocol count idle time all the same.</source>
        <translation>Compositoren mit Version 2 des Protokolls ext-idle-notify zählen die Leerlaufzeit trotzdem.</translation>
    </message>
    <message>
        <source>Idle lock: idle time from the compositor, also while the computer is kept awake</source>
        <translation>Bei Inaktivität sperren: Leerlaufzeit vom Compositor, auch während der Computer wach gehalten wird</translation>
    </message>
</context>
<context>
    <name>IdleLock</name>
    <message>
        <source>Can't lock by itself while kept awake on this desktop: lock before you leave</source>
        <translation>Sperrt auf diesem Desktop nicht von selbst, solange der Computer wach gehalten wird: vor dem Weggehen sperren</translation>
    </message>
</context>
</TS>
