<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AboutBox</name>
    <message>
        <source>About Quillmoth</source>
        <translation>À propos de Quillmoth</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Keeps the computer awake from the system tray.</source>
        <translation>Garde l’ordinateur éveillé depuis la zone de notification.</translation>
    </message>
    <message>
        <source>Check This Desktop…</source>
        <translation>Vérifier ce bureau…</translation>
    </message>
    <message>
        <source>Check This Desktop</source>
        <translation>Vérifier ce bureau</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Vérification…</translation>
    </message>
    <message>
        <source>The check could not run.</source>
        <translation>La vérification n’a pas pu s’exécuter.</translation>
    </message>
</context>
<context>
    <name>AddApplicationDialog</name>
    <message>
        <source>Add Application</source>
        <translation>Ajouter une application</translation>
    </message>
    <message>
        <source>Keep Awake While an Application Runs</source>
        <translation>Garder éveillé pendant qu’une application tourne</translation>
    </message>
    <message>
        <source>Quillmoth keeps the computer awake while one of the chosen applications runs.</source>
        <translation>Quillmoth garde l’ordinateur éveillé tant qu’une des applications choisies tourne.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Search applications</source>
        <translation>Rechercher des applications</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>Or a program&apos;s name:</source>
        <translation>Ou le nom d’un programme :</translation>
    </message>
    <message>
        <source>blender</source>
        <translation>blender</translation>
    </message>
    <message>
        <source>Program name</source>
        <translation>Nom du programme</translation>
    </message>
    <message>
        <source>A program&apos;s file name, without a folder or spaces.</source>
        <translation>Le nom de fichier d’un programme, sans dossier ni espaces.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>BatteryMenuItems</name>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>%1%</source>
        <comment>battery percentage</comment>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Stop on Low Battery: %1</source>
        <translation>Arrêter si la batterie est faible : %1</translation>
    </message>
    <message>
        <source>Stop When Unplugged</source>
        <translation>Arrêter au débranchement</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Quillmoth could not be started: %1</source>
        <translation>Impossible de démarrer Quillmoth : %1</translation>
    </message>
    <message>
        <source>--until needs one time of day, such as 17:30</source>
        <translation>--until demande une heure, par exemple 17:30</translation>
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
        <translation>Utilisation : quillmoth [COMMANDE]

Sans commande, démarre Quillmoth dans la zone de notification.

Commandes pour le programme en cours d&apos;exécution :
  start [DURÉE]           garder éveillé pendant DURÉE (30m, 2h, 1h30m, forever),
                          ou pendant la durée choisie dans le panneau
  start --until HH:MM     garder éveillé jusqu’à cette heure (aujourd’hui,
                          ou demain si elle est passée)
  stop                    ne plus garder éveillé
  toggle                  garder éveillé, ou arrêter si une session est en cours
  extend DURÉE            ajouter DURÉE à la session en cours
  status [--json]         afficher ce que fait Quillmoth
  lock                    verrouiller l&apos;écran

Fonctionne aussi sans le programme de la zone de notification :
  run [--display] -- COMMANDE [ARG...]
                          garder éveillé (et avec --display, garder l&apos;écran allumé)
                          tant que COMMANDE s&apos;exécute ; se termine avec son code de sortie
  doctor [--json]         vérifier ce que ce bureau offre à Quillmoth

  -h, --help              afficher cette aide
  --version               afficher la version
</translation>
    </message>
    <message>
        <source>Try &apos;quillmoth --help&apos;.</source>
        <translation>Essayez « quillmoth --help ».</translation>
    </message>
    <message>
        <source>no session bus, so Quillmoth cannot be reached</source>
        <translation>pas de bus de session : Quillmoth est injoignable</translation>
    </message>
    <message>
        <source>Quillmoth is not running (start it with &apos;quillmoth&apos;)</source>
        <translation>Quillmoth n’est pas lancé (lancez-le avec « quillmoth »)</translation>
    </message>
    <message>
        <source>status takes only --json</source>
        <translation>status n’accepte que --json</translation>
    </message>
    <message>
        <source>start takes at most one duration</source>
        <translation>start accepte au plus une durée</translation>
    </message>
    <message>
        <source>extend needs one duration, such as 15m or 1h</source>
        <translation>extend demande une durée, par exemple 15m ou 1h</translation>
    </message>
    <message>
        <source>%1 takes no arguments</source>
        <translation>%1 n’accepte aucun argument</translation>
    </message>
    <message>
        <source>unknown option for run: %1</source>
        <translation>option inconnue pour run : %1</translation>
    </message>
    <message>
        <source>run needs a command after --, as in: quillmoth run -- make</source>
        <translation>run demande une commande après --, par exemple : quillmoth run -- make</translation>
    </message>
    <message>
        <source>Keeping the computer awake while %1 runs</source>
        <translation>Garde l’ordinateur éveillé pendant l’exécution de %1</translation>
    </message>
    <message>
        <source>could not keep the computer awake; running the command anyway</source>
        <translation>impossible de garder l’ordinateur éveillé ; la commande s’exécute quand même</translation>
    </message>
    <message>
        <source>cannot run %1: %2</source>
        <translation>impossible d’exécuter %1 : %2</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>commande inconnue : %1</translation>
    </message>
    <message>
        <source>the Quillmoth on this session bus belongs to another account; not using it</source>
        <translation>le Quillmoth de ce bus de session appartient à un autre compte ; il n’est pas utilisé</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>option inconnue : %1</translation>
    </message>
</context>
<context>
    <name>ControlPanel</name>
    <message>
        <source>Lock Screen</source>
        <translation>Verrouiller l’écran</translation>
    </message>
    <message>
        <source>Lock Screen with the desktop&apos;s lock screen (%1). The computer stays awake underneath</source>
        <translation>Verrouiller avec l’écran de verrouillage du bureau (%1). L’ordinateur reste éveillé en dessous</translation>
    </message>
    <message>
        <source>Lock Screen with the desktop&apos;s lock screen. The computer stays awake underneath</source>
        <translation>Verrouiller avec l’écran de verrouillage du bureau. L’ordinateur reste éveillé en dessous</translation>
    </message>
    <message>
        <source>This desktop may not honour keep-awake</source>
        <translation>Ce bureau ne garde peut-être pas l’ordinateur éveillé</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 heure</translation>
    </message>
    <message numerus="yes">
        <source>%n hours</source>
        <translation>
            <numerusform>%n heure</numerusform>
            <numerusform>%n heures</numerusform>
        </translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minute</translation>
    </message>
    <message numerus="yes">
        <source>%n minutes</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 seconde</translation>
    </message>
    <message numerus="yes">
        <source>%n seconds</source>
        <translation>
            <numerusform>%n seconde</numerusform>
            <numerusform>%n secondes</numerusform>
        </translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the parts of a duration</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>Sleeps when you close the lid</source>
        <translation>Se met en veille à la fermeture du couvercle</translation>
    </message>
    <message>
        <source>Keeps running when you close the lid</source>
        <translation>Reste allumé couvercle fermé</translation>
    </message>
    <message>
        <source>Retry lid-closed mode</source>
        <translation>Réessayer le mode couvercle fermé</translation>
    </message>
    <message>
        <source>Waiting for approval…</source>
        <translation>En attente d’autorisation…</translation>
    </message>
    <message>
        <source>Approval cancelled</source>
        <translation>Autorisation annulée</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Couldn&apos;t change setting</source>
        <translation>Réglage non modifié</translation>
    </message>
    <message>
        <source>Needs password</source>
        <translation>Mot de passe requis</translation>
    </message>
    <message>
        <source>Setting up…</source>
        <translation>Configuration…</translation>
    </message>
    <message>
        <source>Skip prompts</source>
        <translation>Sans demande</translation>
    </message>
    <message>
        <source>Skip password prompts</source>
        <translation>Ne plus demander le mot de passe</translation>
    </message>
    <message>
        <source>Couldn&apos;t change autostart</source>
        <translation>Démarrage automatique non modifié</translation>
    </message>
    <message>
        <source>Starts when you log in</source>
        <translation>Démarre à l’ouverture de session</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Screen stays lit while awake</source>
        <translation>L’écran reste allumé pendant l’éveil</translation>
    </message>
    <message>
        <source>Screen can sleep while awake</source>
        <translation>L’écran peut s’éteindre pendant l’éveil</translation>
    </message>
    <message>
        <source>Lock Screen (%1). The computer stays awake underneath</source>
        <translation>Verrouiller l’écran (%1). L’ordinateur reste éveillé en dessous</translation>
    </message>
    <message>
        <source>Lock Screen. The computer stays awake underneath</source>
        <translation>Verrouiller l’écran. L’ordinateur reste éveillé en dessous</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Sans limite</translation>
    </message>
    <message>
        <source>Stop Keeping Awake</source>
        <translation>Ne plus garder éveillé</translation>
    </message>
    <message>
        <source>Keep Awake for %1</source>
        <translation>Garder éveillé %1</translation>
    </message>
    <message>
        <source>Keep Awake (No Time Limit)</source>
        <translation>Garder éveillé (sans limite)</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Garder éveillé</translation>
    </message>
    <message>
        <source>Keeps the computer awake until you turn it off</source>
        <translation>Garde l’ordinateur éveillé jusqu’à ce que vous l’arrêtiez</translation>
    </message>
    <message>
        <source>Keeps the computer awake for %1</source>
        <translation>Garde l’ordinateur éveillé pendant %1</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Restant</translation>
    </message>
    <message>
        <source>Awake for</source>
        <translation>Éveillé depuis</translation>
    </message>
    <message>
        <source>Since %1</source>
        <translation>Depuis %1</translation>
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
        <translation>Plus d’options</translation>
    </message>
    <message>
        <source>Lock Screen</source>
        <translation>Verrouiller l’écran</translation>
    </message>
    <message>
        <source>Covers the screen until you enter your password</source>
        <translation>Masque l’écran jusqu’à la saisie de votre mot de passe</translation>
    </message>
    <message>
        <source>Awake with lid closed</source>
        <translation>Éveillé couvercle fermé</translation>
    </message>
    <message>
        <source>Keep display on</source>
        <translation>Garder l’écran allumé</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Ouvrir à la connexion</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Ajouter %1</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>Duration presets</source>
        <translation>Durées prédéfinies</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Sans limite</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Jusqu’à</translation>
    </message>
    <message>
        <source>Until…</source>
        <translation>Jusqu’à…</translation>
    </message>
    <message>
        <source>Until a time of day</source>
        <translation>Jusqu’à une heure donnée</translation>
    </message>
    <message>
        <source>17:30</source>
        <translation>17:30</translation>
    </message>
    <message>
        <source>End time</source>
        <translation>Heure de fin</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Start until this time</source>
        <translation>Démarrer jusqu’à cette heure</translation>
    </message>
</context>
<context>
    <name>DurationText</name>
    <message>
        <source>&quot;%1&quot; is not a time of day (try 17:30)</source>
        <translation>« %1 » n’est pas une heure (essayez 17:30)</translation>
    </message>
    <message>
        <source>a duration is missing</source>
        <translation>il manque une durée</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a length of time here</source>
        <translation>« %1 » n’est pas une durée ici</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a duration (try 30m, 2h, 1h30m or forever)</source>
        <translation>« %1 » n’est pas une durée (essayez 30m, 2h, 1h30m ou forever)</translation>
    </message>
    <message>
        <source>the duration must be longer than zero</source>
        <translation>la durée doit être supérieure à zéro</translation>
    </message>
    <message>
        <source>the duration must be at most 366 days</source>
        <translation>la durée ne peut dépasser 366 jours</translation>
    </message>
</context>
<context>
    <name>Format</name>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 hr</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 h %2 min</translation>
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
        <translation>Verrouiller l’écran</translation>
    </message>
    <message>
        <source>Start or Stop Keeping Awake</source>
        <translation>Démarrer ou arrêter le maintien en éveil</translation>
    </message>
    <message>
        <source>Quillmoth: Lock Screen</source>
        <translation>Quillmoth : verrouiller l’écran</translation>
    </message>
    <message>
        <source>Quillmoth: Start or Stop Keeping Awake</source>
        <translation>Quillmoth : démarrer ou arrêter le maintien en éveil</translation>
    </message>
</context>
<context>
    <name>LockNoteDialog</name>
    <message>
        <source>Lock Screen Note</source>
        <translation>Note de l’écran verrouillé</translation>
    </message>
    <message>
        <source>Shown on the lock screen, under the clock.</source>
        <translation>Affichée sur l’écran verrouillé, sous l’horloge.</translation>
    </message>
    <message>
        <source>Back in 10</source>
        <translation>De retour dans 10 minutes</translation>
    </message>
    <message>
        <source>Lock screen note</source>
        <translation>Note de l’écran verrouillé</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Supprimer la note</translation>
    </message>
</context>
<context>
    <name>LockView</name>
    <message>
        <source>Note: %1</source>
        <translation>Note : %1</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Saisissez le mot de passe</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Déverrouiller</translation>
    </message>
</context>
<context>
    <name>LockViewModel</name>
    <message>
        <source>Enter Password</source>
        <translation>Saisissez le mot de passe</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Wrong password. Wait a moment</source>
        <translation>Mot de passe incorrect. Patientez un instant</translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>Mot de passe incorrect</translation>
    </message>
    <message>
        <source>Enter your password to unlock</source>
        <translation>Saisissez votre mot de passe pour déverrouiller</translation>
    </message>
    <message>
        <source>Unlocked</source>
        <translation>Déverrouillé</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Empreinte digitale</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Verrouillé</translation>
    </message>
    <message>
        <source>Fingerprint not recognised. Try again</source>
        <translation>Empreinte non reconnue. Réessayez</translation>
    </message>
    <message>
        <source>Scan your finger or enter your password</source>
        <translation>Posez votre doigt ou saisissez votre mot de passe</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>The autostart entry could not be changed.</source>
        <translation>L’entrée de démarrage automatique n’a pas pu être modifiée.</translation>
    </message>
</context>
<context>
    <name>LogindLidControl</name>
    <message>
        <source>Keeping the computer running with the lid closed</source>
        <translation>Garde l’ordinateur allumé couvercle fermé</translation>
    </message>
</context>
<context>
    <name>PowerManagement</name>
    <message>
        <source>This desktop may not honour keep-awake: neither a desktop service nor the compositor took the request, only the system&apos;s inhibitor lock. Idle daemons that ignore it (swayidle before 1.8) can still lock or blank the screen.</source>
        <translation>Ce bureau ne garde peut-être pas l’ordinateur éveillé : ni un service du bureau ni le compositeur n’ont pris la demande, seul le verrou d’inhibition du système la tient. Les gestionnaires d’inactivité qui l’ignorent (swayidle avant 1.8) peuvent quand même verrouiller ou éteindre l’écran.</translation>
    </message>
</context>
<context>
    <name>Prefs</name>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message numerus="yes">
        <source>After %n Minutes</source>
        <translation>
            <numerusform>Après %n minute</numerusform>
            <numerusform>Après %n minutes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>QuickMenu</name>
    <message>
        <source>Add Application…</source>
        <translation>Ajouter une application…</translation>
    </message>
    <message>
        <source>While These Applications Run:</source>
        <translation>Tant que ces applications tournent :</translation>
    </message>
    <message>
        <source>Only on AC Power</source>
        <translation>Seulement sur secteur</translation>
    </message>
    <message>
        <source>While Media Plays</source>
        <translation>Pendant la lecture de médias</translation>
    </message>
    <message>
        <source>Keep Awake Automatically</source>
        <translation>Garder éveillé automatiquement</translation>
    </message>
    <message>
        <source>Listed in the desktop&apos;s keyboard shortcut settings</source>
        <translation>Répertorié dans les réglages de raccourcis clavier du bureau</translation>
    </message>
    <message>
        <source>Registering with the desktop…</source>
        <translation>Enregistrement auprès du bureau…</translation>
    </message>
    <message>
        <source>Not available on this desktop</source>
        <translation>Non disponible sur ce bureau</translation>
    </message>
    <message>
        <source>Not available on this desktop. Add to its configuration:</source>
        <translation>Non disponible sur ce bureau. Ajoutez à sa configuration :</translation>
    </message>
    <message numerus="yes">
        <source>Add %n Minutes</source>
        <translation>
            <numerusform>Ajouter %n minute</numerusform>
            <numerusform>Ajouter %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>Add 1 Hour</source>
        <translation>Ajouter 1 heure</translation>
    </message>
    <message>
        <source>No Time Limit</source>
        <translation>Sans limite</translation>
    </message>
    <message>
        <source>Stop Keeping Awake</source>
        <translation>Ne plus garder éveillé</translation>
    </message>
    <message>
        <source>Keep Awake (No Time Limit)</source>
        <translation>Garder éveillé (sans limite)</translation>
    </message>
    <message>
        <source>Keep Awake for %1</source>
        <translation>Garder éveillé %1</translation>
    </message>
    <message>
        <source>Restart Timer With…</source>
        <translation>Relancer le minuteur avec…</translation>
    </message>
    <message>
        <source>Other Durations</source>
        <translation>Autres durées</translation>
    </message>
    <message>
        <source>Lock Screen</source>
        <translation>Verrouiller l’écran</translation>
    </message>
    <message>
        <source>Lock When Idle</source>
        <translation>Verrouiller en cas d’inactivité</translation>
    </message>
    <message>
        <source>Lock Screen Note…</source>
        <translation>Note de l’écran verrouillé…</translation>
    </message>
    <message>
        <source>Safety</source>
        <translation>Sécurité</translation>
    </message>
    <message>
        <source>Keep Awake With Lid Closed</source>
        <translation>Garder éveillé couvercle fermé</translation>
    </message>
    <message>
        <source>Keep Display On</source>
        <translation>Garder l’écran allumé</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Raccourcis clavier</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Ouvrir à la connexion</translation>
    </message>
    <message>
        <source>About Quillmoth</source>
        <translation>À propos de Quillmoth</translation>
    </message>
    <message>
        <source>Quit Quillmoth</source>
        <translation>Quitter Quillmoth</translation>
    </message>
    <message>
        <source>Skip Password Prompts…</source>
        <translation>Ne plus demander le mot de passe…</translation>
    </message>
    <message>
        <source>Keep Awake</source>
        <translation>Garder éveillé</translation>
    </message>
    <message>
        <source>Use Keyboard Shortcuts</source>
        <translation>Utiliser les raccourcis clavier</translation>
    </message>
    <message numerus="yes">
        <source>Add %n Hours</source>
        <translation>
            <numerusform>Ajouter %n heure</numerusform>
            <numerusform>Ajouter %n heures</numerusform>
        </translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Kept Awake By…</source>
        <translation>Maintenu éveillé par…</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1: %2 (%3)</source>
        <translation>%1 : %2 (%3)</translation>
    </message>
    <message>
        <source>%1 — this app</source>
        <translation>%1 — cette app</translation>
    </message>
    <message>
        <source>No Program Keeps the Computer Awake</source>
        <translation>Aucun programme ne maintient l’ordinateur éveillé</translation>
    </message>
</context>
<context>
    <name>SleepManager</name>
    <message>
        <source>The system refused to stay awake</source>
        <translation>Le système refuse de rester éveillé</translation>
    </message>
    <message>
        <source>Awake until you turn it off</source>
        <translation>Éveillé jusqu’à ce que vous l’arrêtiez</translation>
    </message>
    <message>
        <source>Awake until %1</source>
        <translation>Éveillé jusqu’à %1</translation>
    </message>
    <message>
        <source>Awake until tomorrow %1</source>
        <translation>Éveillé jusqu’à demain %1</translation>
    </message>
    <message>
        <source>Awake until %1 %2</source>
        <extracomment>%1 is the short weekday name, %2 the time</extracomment>
        <translation>Éveillé jusqu’à %1 %2</translation>
    </message>
    <message>
        <source>Off. The computer sleeps as usual</source>
        <translation>Désactivé. Veille habituelle</translation>
    </message>
    <message>
        <source>Time&apos;s up. The computer sleeps as usual</source>
        <translation>Temps écoulé. Veille habituelle</translation>
    </message>
    <message>
        <source>Stopped. Power unplugged</source>
        <translation>Arrêté. Alimentation débranchée</translation>
    </message>
    <message>
        <source>Stopped. The computer was running hot</source>
        <translation>Arrêté. L’ordinateur chauffait trop</translation>
    </message>
    <message>
        <source>Stopped at %1% battery</source>
        <translation>Arrêté à %1 % de batterie</translation>
    </message>
    <message>
        <source>Keeping the computer awake on request</source>
        <translation>Garde l’ordinateur éveillé à la demande</translation>
    </message>
</context>
<context>
    <name>StatusIcon</name>
    <message>
        <source>Quillmoth is keeping the computer awake</source>
        <translation>Quillmoth garde l’ordinateur éveillé</translation>
    </message>
</context>
<context>
    <name>ThermalMenuItems</name>
    <message>
        <source>Stop If the Computer Gets Hot</source>
        <translation>Arrêter si l’ordinateur chauffe</translation>
    </message>
</context>
<context>
    <name>TouchIDUnlock</name>
    <message>
        <source>Too many tries. Use your password for now.</source>
        <translation>Trop d’essais. Utilisez votre mot de passe pour le moment.</translation>
    </message>
</context>
<context>
    <name>ScreenLock</name>
    <message>
        <source>This desktop offers no lock screen that Quillmoth can start.</source>
        <translation>Ce bureau n’offre aucun écran de verrouillage que Quillmoth puisse lancer.</translation>
    </message>
    <message>
        <source>Quillmoth&apos;s lock helper is not installed, and the desktop offers no lock screen.</source>
        <translation>L’outil de verrouillage de Quillmoth n’est pas installé, et le bureau n’offre aucun écran de verrouillage.</translation>
    </message>
    <message>
        <source>There is no screen Quillmoth can cover, and the desktop offers no lock screen.</source>
        <translation>Quillmoth n’a aucun écran à couvrir, et le bureau n’offre aucun écran de verrouillage.</translation>
    </message>
</context>
<context>
    <name>TrayDialogs</name>
    <message>
        <source>The desktop&apos;s lock screen did not come up, so the screen is still unlocked.</source>
        <translation>L’écran de verrouillage du bureau n’est pas apparu ; l’écran reste donc déverrouillé.</translation>
    </message>
    <message>
        <source>Can&apos;t Lock the Screen</source>
        <translation>Impossible de verrouiller l’écran</translation>
    </message>
    <message>
        <source>Quillmoth couldn&apos;t find your user account to check a password against, so it left the screen unlocked.</source>
        <translation>Quillmoth n’a pas trouvé votre compte utilisateur pour vérifier un mot de passe ; l’écran n’a donc pas été verrouillé.</translation>
    </message>
    <message>
        <source>Quillmoth couldn&apos;t cover the screen or take the keyboard and pointer (another application may be holding them), so it left the screen unlocked.</source>
        <translation>Quillmoth n’a pas pu couvrir l’écran ni prendre le clavier et le pointeur (une autre application les retient peut-être) ; l’écran n’a donc pas été verrouillé.</translation>
    </message>
</context>
<context>
    <name>AutoAwake</name>
    <message>
        <source>Awake while media plays</source>
        <translation>Éveillé pendant la lecture de médias</translation>
    </message>
    <message>
        <source>Awake while %1 runs</source>
        <translation>Éveillé tant que %1 tourne</translation>
    </message>
</context>
<context>
    <name>AwakeHolders</name>
    <message>
        <source>sleep</source>
        <translation>veille</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>inactivité</translation>
    </message>
    <message>
        <source>lid</source>
        <translation>capot</translation>
    </message>
</context>
<context>
    <name>SessionNotices</name>
    <message>
        <source>Keeping awake ends in 1 minute</source>
        <translation>Le maintien éveillé se termine dans 1 minute</translation>
    </message>
    <message numerus="yes">
        <source>Keeping awake ends in %n minutes</source>
        <translation>
            <numerusform>Le maintien éveillé se termine dans %n minute</numerusform>
            <numerusform>Le maintien éveillé se termine dans %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>+15 min</source>
        <translation>+15 min</translation>
    </message>
    <message>
        <source>Stop Now</source>
        <translation>Arrêter maintenant</translation>
    </message>
    <message>
        <source>Quillmoth stopped keeping the computer awake.</source>
        <translation>Quillmoth ne maintient plus l’ordinateur éveillé.</translation>
    </message>
    <message>
        <source>Lid-closed mode is off</source>
        <translation>Le mode capot fermé est désactivé</translation>
    </message>
    <message>
        <source>Quillmoth couldn't change the lid setting, so closing the lid puts the computer to sleep.</source>
        <translation>Quillmoth n’a pas pu modifier le réglage du capot : fermer le capot met l’ordinateur en veille.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Lid-closed mode needs your password</source>
        <translation>Le mode capot fermé demande votre mot de passe</translation>
    </message>
    <message>
        <source>The approval was cancelled, so closing the lid puts the computer to sleep.</source>
        <translation>L’autorisation a été annulée : fermer le capot met l’ordinateur en veille.</translation>
    </message>
    <message>
        <source>Skip Password Prompts…</source>
        <translation>Ignorer les demandes de mot de passe…</translation>
    </message>
</context>
<context>
    <name>Doctor</name>
    <message>
        <source>Session: Wayland, with XWayland for X11 programs</source>
        <translation>Session : Wayland, avec XWayland pour les programmes X11</translation>
    </message>
    <message>
        <source>Session: Wayland (no X11 display)</source>
        <translation>Session : Wayland (pas d’affichage X11)</translation>
    </message>
    <message>
        <source>Session: X11</source>
        <translation>Session : X11</translation>
    </message>
    <message>
        <source>Session: no graphical session found (no X11 display, no Wayland socket)</source>
        <translation>Session : aucune session graphique trouvée (ni affichage X11, ni socket Wayland)</translation>
    </message>
    <message>
        <source>Run Quillmoth inside your desktop session, where DISPLAY or WAYLAND_DISPLAY is set.</source>
        <translation>Lancez Quillmoth dans votre session de bureau, où DISPLAY ou WAYLAND_DISPLAY est défini.</translation>
    </message>
    <message>
        <source>Desktop: not named (XDG_CURRENT_DESKTOP is empty)</source>
        <translation>Bureau : sans nom (XDG_CURRENT_DESKTOP est vide)</translation>
    </message>
    <message>
        <source>Desktop: %1</source>
        <translation>Bureau : %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; logind is not reachable</source>
        <translation>Inhibiteurs d’inactivité : %1 ; logind est injoignable</translation>
    </message>
    <message>
        <source>Quillmoth needs systemd-logind on the system bus to keep the computer awake.</source>
        <translation>Quillmoth a besoin de systemd-logind sur le bus système pour maintenir l’ordinateur éveillé.</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; Quillmoth uses logind's idle lock only</source>
        <translation>Inhibiteurs d’inactivité : %1 ; Quillmoth n’utilise que le verrou d’inactivité de logind</translation>
    </message>
    <message>
        <source>This desktop offers no inhibitor of its own: if it still blanks or suspends while Quillmoth is on, set its power manager to honour applications' inhibitors.</source>
        <translation>Ce bureau n’offre pas d’inhibiteur propre : s’il éteint l’écran ou se met en veille malgré Quillmoth, réglez son gestionnaire d’énergie pour qu’il respecte les inhibiteurs des applications.</translation>
    </message>
    <message>
        <source>Idle inhibitors: %1; Quillmoth uses logind and %2</source>
        <translation>Inhibiteurs d’inactivité : %1 ; Quillmoth utilise logind et %2</translation>
    </message>
    <message>
        <source>Tray: a StatusNotifier tray host runs</source>
        <translation>Zone de notification : un hôte StatusNotifier est actif</translation>
    </message>
    <message>
        <source>Tray: an X11 system tray runs</source>
        <translation>Zone de notification : une zone de notification X11 est active</translation>
    </message>
    <message>
        <source>Tray: no system tray runs</source>
        <translation>Zone de notification : aucune n’est active</translation>
    </message>
    <message>
        <source>Add a system tray to your panel (on GNOME, an AppIndicator extension); without one Quillmoth shows its panel as a window.</source>
        <translation>Ajoutez une zone de notification à votre tableau de bord (sous GNOME, une extension AppIndicator) ; sans elle, Quillmoth affiche son panneau dans une fenêtre.</translation>
    </message>
    <message>
        <source>Lock screen: drawn by Quillmoth over every display (X11)</source>
        <translation>Écran de verrouillage : dessiné par Quillmoth sur tous les écrans (X11)</translation>
    </message>
    <message>
        <source>Shortcuts: the running Quillmoth holds none</source>
        <translation>Raccourcis : le Quillmoth en cours n’en tient aucun</translation>
    </message>
    <message>
        <source>Turn on Keyboard Shortcuts in the tray menu to use them.</source>
        <translation>Activez les raccourcis clavier dans le menu de la zone de notification pour les utiliser.</translation>
    </message>
    <message>
        <source>Shortcuts: another program holds Quillmoth's key combinations</source>
        <translation>Raccourcis : un autre programme tient les combinaisons de touches de Quillmoth</translation>
    </message>
    <message>
        <source>Polkit rule: installed (lid-closed mode needs no password)</source>
        <translation>Règle polkit : installée (le mode capot fermé ne demande pas de mot de passe)</translation>
    </message>
    <message>
        <source>Polkit rule: not installed (lid-closed mode asks for a password)</source>
        <translation>Règle polkit : non installée (le mode capot fermé demande un mot de passe)</translation>
    </message>
    <message>
        <source>Choose Skip Password Prompts… in the panel's More Options.</source>
        <translation>Choisissez « Ignorer les demandes de mot de passe… » dans « Plus d’options » du panneau.</translation>
    </message>
    <message>
        <source>Test inhibitor: refused</source>
        <translation>Inhibiteur de test : refusé</translation>
    </message>
    <message>
        <source>logind or the desktop refused the inhibitor; check that you are in a local session (loginctl session-status) and that polkit allows inhibitors.</source>
        <translation>logind ou le bureau a refusé l’inhibiteur ; vérifiez que vous êtes dans une session locale (loginctl session-status) et que polkit autorise les inhibiteurs.</translation>
    </message>
    <message>
        <source>Test inhibitor: taken, but logind does not list it</source>
        <translation>Inhibiteur de test : pris, mais logind ne l’indique pas</translation>
    </message>
    <message>
        <source>Check that systemd-logind runs and that this session belongs to it.</source>
        <translation>Vérifiez que systemd-logind fonctionne et gère cette session.</translation>
    </message>
    <message>
        <source>Test inhibitor: logind lists it, the desktop does not</source>
        <translation>Inhibiteur de test : logind l’indique, le bureau non</translation>
    </message>
    <message>
        <source>Plasma may have blocked Quillmoth: unblock it in the battery applet's list of applications blocking sleep.</source>
        <translation>Plasma a peut-être bloqué Quillmoth : débloquez-le dans la liste des applications de l’applet de batterie.</translation>
    </message>
    <message>
        <source>GNOME may ignore inhibitors of sandboxed applications: run Quillmoth outside the sandbox.</source>
        <translation>GNOME peut ignorer les inhibiteurs des applications isolées : lancez Quillmoth hors du bac à sable.</translation>
    </message>
    <message>
        <source>Test inhibitor: seen by logind and by the desktop</source>
        <translation>Inhibiteur de test : vu par logind et par le bureau</translation>
    </message>
    <message>
        <source>Test inhibitor: seen by logind</source>
        <translation>Inhibiteur de test : vu par logind</translation>
    </message>
    <message>
        <source>Lid: %1 handles it; lid-closed mode sets its lid action to do nothing while a session runs and puts it back afterwards</source>
        <translation>Capot : %1 le gère ; le mode capot fermé règle son action sur « ne rien faire » pendant une session puis la rétablit</translation>
    </message>
    <message>
        <source>Lid: %1 handles it; lid-closed mode takes logind's lid lock, which it may not honour</source>
        <translation>Capot : %1 le gère ; le mode capot fermé prend le verrou de capot de logind, que %1 peut ignorer</translation>
    </message>
    <message>
        <source>If the computer still sleeps with the lid closed, set %1's lid action to do nothing.</source>
        <translation>Si l’ordinateur se met quand même en veille capot fermé, réglez l’action du capot de %1 sur « ne rien faire ».</translation>
    </message>
    <message>
        <source>Lid: logind handles it (action: %1); lid-closed mode takes logind's lid lock</source>
        <translation>Capot : logind le gère (action : %1) ; le mode capot fermé prend le verrou de capot de logind</translation>
    </message>
    <message>
        <source>Lid: logind does not say what it does with the lid</source>
        <translation>Capot : logind n’indique pas ce qu’il fait du capot</translation>
    </message>
    <message>
        <source>Quillmoth needs systemd-logind for lid-closed mode.</source>
        <translation>Quillmoth a besoin de systemd-logind pour le mode capot fermé.</translation>
    </message>
    <message>
        <source>Fingerprint: no reader found; the lock screen takes your password</source>
        <translation>Empreinte : aucun lecteur trouvé ; l’écran de verrouillage prend votre mot de passe</translation>
    </message>
    <message>
        <source>Fingerprint: fprintd is not available; the lock screen takes your password</source>
        <translation>Empreinte : fprintd n’est pas disponible ; l’écran de verrouillage prend votre mot de passe</translation>
    </message>
    <message>
        <source>Install fprintd to unlock with a finger.</source>
        <translation>Installez fprintd pour déverrouiller avec un doigt.</translation>
    </message>
    <message>
        <source>Fingerprint: a finger is enrolled</source>
        <translation>Empreinte : un doigt est enregistré</translation>
    </message>
    <message>
        <source>Fingerprint: a reader, but no enrolled finger</source>
        <translation>Empreinte : un lecteur, mais aucun doigt enregistré</translation>
    </message>
    <message>
        <source>Enrol a finger with fprintd-enroll.</source>
        <translation>Enregistrez un doigt avec fprintd-enroll.</translation>
    </message>
    <message>
        <source>%1: no answer in time</source>
        <translation>%1 : pas de réponse à temps</translation>
    </message>
    <message>
        <source>A service on the system bus did not answer; run the doctor again.</source>
        <translation>Un service du bus système n’a pas répondu ; relancez la vérification.</translation>
    </message>
    <message>
        <source>Test inhibitor</source>
        <translation>Inhibiteur de test</translation>
    </message>
    <message>
        <source>Lid</source>
        <translation>Capot</translation>
    </message>
    <message>
        <source>Polkit rule</source>
        <translation>Règle polkit</translation>
    </message>
    <message>
        <source>Fingerprint</source>
        <translation>Empreinte</translation>
    </message>
    <message>
        <source>%1: no system bus</source>
        <translation>%1 : pas de bus système</translation>
    </message>
    <message>
        <source>Quillmoth needs the system D-Bus with systemd-logind.</source>
        <translation>Quillmoth a besoin du D-Bus système avec systemd-logind.</translation>
    </message>
    <message>
        <source>doctor takes only --json</source>
        <translation>doctor n’accepte que --json</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 et %2</translation>
    </message>
    <message>
        <source>Lock screen: drawn by Quillmoth on every output; the compositor holds it (Wayland session lock)</source>
        <translation>Écran de verrouillage : dessiné par Quillmoth sur chaque sortie ; le compositeur le maintient (verrouillage de session Wayland)</translation>
    </message>
    <message>
        <source>this compositor offers no session lock</source>
        <translation>ce compositeur n'offre pas de verrouillage de session</translation>
    </message>
    <message>
        <source>its lock helper is not installed</source>
        <translation>son assistant de verrouillage n'est pas installé</translation>
    </message>
    <message>
        <source>there is no display to cover</source>
        <translation>il n'y a aucun écran à couvrir</translation>
    </message>
    <message>
        <source>Lock screen: GNOME Shell's own (Quillmoth cannot draw one here: %1)</source>
        <translation>Écran de verrouillage : celui de GNOME Shell (Quillmoth ne peut pas en dessiner ici : %1)</translation>
    </message>
    <message>
        <source>Lock screen: the desktop's screen locker (Quillmoth cannot draw one here: %1)</source>
        <translation>Écran de verrouillage : le verrouilleur d'écran du bureau (Quillmoth ne peut pas en dessiner ici : %1)</translation>
    </message>
    <message>
        <source>Lock screen: asked of logind for this session (Quillmoth cannot draw one here: %1)</source>
        <translation>Écran de verrouillage : demandé à logind pour cette session (Quillmoth ne peut pas en dessiner ici : %1)</translation>
    </message>
    <message>
        <source>Lock works only where a screen locker follows logind's lock request (loginctl lock-session), such as swayidle with a lock command or xss-lock; Quillmoth reports a lock that does not come up.</source>
        <translation>Le verrouillage ne fonctionne que si un verrouilleur d'écran suit la demande de verrouillage de logind (loginctl lock-session), comme swayidle avec une commande de verrouillage ou xss-lock ; Quillmoth signale un verrouillage qui n'apparaît pas.</translation>
    </message>
    <message>
        <source>Lock screen: the desktop did not say in time whether it can lock</source>
        <translation>Écran de verrouillage : le bureau n'a pas dit à temps s'il peut verrouiller</translation>
    </message>
    <message>
        <source>Run the doctor again; if this stays, the desktop's lock service does not answer.</source>
        <translation>Relancez la vérification ; si cela persiste, le service de verrouillage du bureau ne répond pas.</translation>
    </message>
    <message>
        <source>Run a screen locker that follows logind's lock request (loginctl lock-session), or use a compositor with the session lock protocol.</source>
        <translation>Lancez un verrouilleur d'écran qui suit la demande de verrouillage de logind (loginctl lock-session), ou utilisez un compositeur avec le protocole de verrouillage de session.</translation>
    </message>
    <message>
        <source>Reinstall Quillmoth: its lock helper %1 is missing.</source>
        <translation>Réinstallez Quillmoth : son assistant de verrouillage %1 est manquant.</translation>
    </message>
    <message>
        <source>Lock screen: none. %1</source>
        <translation>Écran de verrouillage : aucun. %1</translation>
    </message>
    <message>
        <source>Shortcuts: no X11 display to register them on</source>
        <translation>Raccourcis : aucun écran X11 où les enregistrer</translation>
    </message>
    <message>
        <source>Run Quillmoth inside your desktop session, where DISPLAY is set.</source>
        <translation>Lancez Quillmoth dans votre session de bureau, où DISPLAY est défini.</translation>
    </message>
    <message>
        <source>Shortcuts: %1 registered (held by the running Quillmoth)</source>
        <translation>Raccourcis : %1 enregistrés (tenus par le Quillmoth en cours d'exécution)</translation>
    </message>
    <message>
        <source>Shortcuts: %1 are free for Quillmoth to register</source>
        <translation>Raccourcis : %1 sont libres, Quillmoth peut les enregistrer</translation>
    </message>
    <message>
        <source>Free %1 in the program that holds them.</source>
        <translation>Libérez %1 dans le programme qui les tient.</translation>
    </message>
    <message>
        <source>Bind 'quillmoth toggle' and 'quillmoth lock' in your desktop's keyboard settings, or use the tray menu.</source>
        <translation>Associez « quillmoth toggle » et « quillmoth lock » à des touches dans les réglages clavier de votre bureau, ou utilisez le menu de la zone de notification.</translation>
    </message>
    <message>
        <source>Shortcuts: KDE's shortcut service (kglobalaccel) is not running</source>
        <translation>Raccourcis : le service de raccourcis de KDE (kglobalaccel) ne tourne pas</translation>
    </message>
    <message>
        <source>Shortcuts: %1 through KDE's shortcut service (change them in System Settings, Shortcuts)</source>
        <translation>Raccourcis : %1 via le service de raccourcis de KDE (modifiables dans Configuration du système, Raccourcis)</translation>
    </message>
    <message>
        <source>Shortcuts: %1 as GNOME custom shortcuts that run 'quillmoth toggle' and 'quillmoth lock'</source>
        <translation>Raccourcis : %1 comme raccourcis personnalisés de GNOME qui lancent « quillmoth toggle » et « quillmoth lock »</translation>
    </message>
    <message>
        <source>Shortcuts: %1 lets no program register global shortcuts</source>
        <translation>Raccourcis : %1 ne laisse aucun programme enregistrer de raccourcis globaux</translation>
    </message>
    <message>
        <source>Add these lines to its configuration:
%1
%2</source>
        <translation>Ajoutez ces lignes à sa configuration :
%1
%2</translation>
    </message>
    <message>
        <source>Shortcuts: this desktop offers no way to register them</source>
        <translation>Raccourcis : ce bureau n'offre aucun moyen de les enregistrer</translation>
    </message>
    <message>
        <source>Shortcuts: %1 asked of the desktop portal (the desktop may ask you once to allow them)</source>
        <translation>Raccourcis : %1 demandés au portail du bureau (le bureau peut vous demander une fois de les autoriser)</translation>
    </message>
    <message>
        <source>If they do nothing: %1</source>
        <translation>S'ils ne font rien : %1</translation>
    </message>
    <message>
        <source>Lock before you leave: Lock Screen, its shortcut or 'quillmoth lock'.</source>
        <translation>Verrouillez avant de partir : « Verrouiller l’écran », son raccourci ou « quillmoth lock ».</translation>
    </message>
    <message>
        <source>Idle lock: idle time from the X server</source>
        <translation>Verrouiller en cas d’inactivité : temps d’inactivité donné par le serveur X</translation>
    </message>
    <message>
        <source>Idle lock: idle time from GNOME's idle monitor, also while the computer is kept awake</source>
        <translation>Verrouiller en cas d’inactivité : temps d’inactivité donné par le moniteur d’inactivité de GNOME, même quand l’ordinateur est maintenu éveillé</translation>
    </message>
    <message>
        <source>Idle lock: this compositor reports no idle time to programs; Lock When Idle never fires</source>
        <translation>Verrouiller en cas d’inactivité : ce compositeur ne communique aucun temps d’inactivité aux programmes ; « Verrouiller en cas d’inactivité » ne se déclenche jamais</translation>
    </message>
    <message>
        <source>Idle lock: cannot fire while Quillmoth keeps the computer awake (this compositor stops counting idle time while an idle inhibitor is held)</source>
        <translation>Verrouiller en cas d’inactivité : ne peut pas se déclencher tant que Quillmoth maintient l’ordinateur éveillé (ce compositeur cesse de compter le temps d’inactivité tant qu’un inhibiteur d’inactivité est actif)</translation>
    </message>
    <message>
        <source>Compositors offering version 2 of the ext-idle-notify protocol count idle time all the same.</source>
        <translation>Les compositeurs qui offrent la version 2 du protocole ext-idle-notify comptent quand même le temps d’inactivité.</translation>
    </message>
    <message>
        <source>Idle lock: idle time from the compositor, also while the computer is kept awake</source>
        <translation>Verrouiller en cas d’inactivité : temps d’inactivité donné par le compositeur, même quand l’ordinateur est maintenu éveillé</translation>
    </message>
</context>
<context>
    <name>IdleLock</name>
    <message>
        <source>Can't lock by itself while kept awake on this desktop: lock before you leave</source>
        <translation>Ne verrouille pas de lui-même sur ce bureau tant que l’ordinateur est maintenu éveillé : verrouillez avant de partir</translation>
    </message>
</context>
</TS>
