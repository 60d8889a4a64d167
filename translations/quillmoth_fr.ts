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
  extend DURATION         add DURATION to the running session
  status [--json]         show what Quillmoth is doing
  lock                    lock the screen

Works without the tray program too:
  run [--display] -- COMMAND [ARG...]
                          keep awake (and with --display, keep the display on)
                          while COMMAND runs; exits with its status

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
  extend DURÉE            ajouter DURÉE à la session en cours
  status [--json]         afficher ce que fait Quillmoth
  lock                    verrouiller l&apos;écran

Fonctionne aussi sans le programme de la zone de notification :
  run [--display] -- COMMANDE [ARG...]
                          garder éveillé (et avec --display, garder l&apos;écran allumé)
                          tant que COMMANDE s&apos;exécute ; se termine avec son code de sortie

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
    <name>TrayPresenter</name>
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
</TS>
