/*
  Empty security database ov_sec.db (db/empty/ov_sec.db) of the demo
  installation; dialect 3, default character set UTF8.

  Deliberately without objects: databases.conf names it as SecurityDatabase
  of the other aliases, and the SRP user manager creates its tables
  (PLG$SRP, PLG$SRP_VIEW) on the first CREATE USER through an attachment to
  one of those databases. Creating them here by hand would have to match
  the engine's own layout exactly, for no gain.
*/
