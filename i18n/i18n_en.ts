<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>StatelessPage</name>
    <message>
        <source>Overview</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Recents</source>
        <translation>Recents</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Conferences</source>
        <translation>Conferences</translation>
    </message>
    <message>
        <source>Attachment browser</source>
        <translation>Attachment browser</translation>
    </message>
    <message>
        <source>Create new message</source>
        <translation>Create new message</translation>
    </message>
    <message>
        <source>Create new call</source>
        <translation>Create new call</translation>
    </message>
</context>
</TS>
