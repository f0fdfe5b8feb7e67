<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>HowToSaveDlg</name>
    <message>
        <source>&amp;Save New Document</source>
        <translation>&amp;Nouveau document</translation>
    </message>
    <message>
        <source>&amp;Relate PDF to original</source>
        <translation>&amp;Lier le PDF à l&apos;original</translation>
    </message>
    <message>
        <source>Save New &amp;Version</source>
        <translation>Nouvelle &amp;version</translation>
    </message>
    <message>
        <source>&amp;Local Save</source>
        <translation>Enregistrement l&amp;ocal</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Enregistrer sous</translation>
    </message>
</context>
<context>
    <name>MergeSortDlg</name>
    <message>
        <source>What would you like to do with these files?</source>
        <translation>Que voulez-vous faire de ces fichiers ?</translation>
    </message>
    <message>
        <source>Create a PDF for &amp;each input document</source>
        <translation>Créer un PDF pour &amp;chaque document</translation>
    </message>
    <message>
        <source>Combine files into &amp;one PDF document</source>
        <translation>Combiner les fichiers en &amp;un seul document PDF</translation>
    </message>
    <message>
        <source>You can rearrange the files to the right order:</source>
        <translation>Remettez les fichiers dans l&apos;ordre voulu :</translation>
    </message>
    <message>
        <source>&amp;Up</source>
        <translation>&amp;Monter</translation>
    </message>
    <message>
        <source>&amp;Down</source>
        <translation>&amp;Descendre</translation>
    </message>
    <message>
        <source>How would you like to save the result?</source>
        <translation>Comment voulez-vous enregistrer le résultat ?</translation>
    </message>
    <message>
        <source>&amp;Save New Document</source>
        <translation>&amp;Nouveau document</translation>
    </message>
    <message>
        <source>Save New &amp;Version</source>
        <translation>Nouvelle &amp;version</translation>
    </message>
    <message>
        <source>&amp;Relate PDF to original</source>
        <translation>&amp;Lier le PDF à l&apos;original</translation>
    </message>
    <message>
        <source>&amp;Local Save</source>
        <translation>Enregistrement l&amp;ocal</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Merge items to one PDF</source>
        <translation>Fusionner les éléments en un seul PDF</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>Save As</source>
        <translation>Enregistrer sous</translation>
    </message>
    <message>
        <source>&apos;%s&apos; has been converted to PDF.
How do you want to save &apos;%s&apos;?</source>
        <translation>« %s » a été converti en PDF.
Comment voulez-vous enregistrer « %s » ?</translation>
    </message>
    <message>
        <source>PDF Files (*.PDF)|*.pdf|</source>
        <translation>Fichiers PDF (*.PDF)|*.pdf|</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>Doc. Number</source>
        <translation>N° de document</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
</TS>
