-- The database as it ships (data.~db). It holds the base tables only: the columns and tables
-- that later releases added (message counters, LinkMan.Telphone and StandBy1..4, CustomerField,
-- MmsFiles) and the memo type of message.MsgBody come from the schema upgrade at the first
-- start, exactly as they do for a database left by an older release.
--
-- Dates are text "yyyy-MM-dd HH:mm:ss"; no date is NULL. Text compares without case, as the
-- old engine did. LinkMan keeps its column order: the member list reads columns by position.

PRAGMA encoding = 'UTF-8';

BEGIN;

CREATE TABLE LinkGrp (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  GroupName VARCHAR(50) COLLATE NOCASE,
  ParentID INTEGER DEFAULT -1
);
CREATE INDEX LinkGrp_ParentID ON LinkGrp (ParentID);

CREATE TABLE LinkMan (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  Mobile VARCHAR(50) COLLATE NOCASE,
  Lname VARCHAR(50) COLLATE NOCASE,
  Email VARCHAR(100) COLLATE NOCASE,
  Homeaddr VARCHAR(100) COLLATE NOCASE,
  Birthday DATETIME,
  Coname VARCHAR(100) COLLATE NOCASE,
  Cofax VARCHAR(100) COLLATE NOCASE,
  Cotel VARCHAR(50) COLLATE NOCASE,
  Coaddr VARCHAR(100) COLLATE NOCASE,
  Codept VARCHAR(50) COLLATE NOCASE,
  Headship VARCHAR(50) COLLATE NOCASE,
  Remark VARCHAR(255) COLLATE NOCASE,
  GroupId INTEGER
);
CREATE INDEX LinkMan_GroupId ON LinkMan (GroupId);

CREATE TABLE message (
  ID VARCHAR(50) COLLATE NOCASE,
  UD VARCHAR(50) COLLATE NOCASE,
  PrdID INTEGER,
  PrdName VARCHAR(50) COLLATE NOCASE,
  MsgBody VARCHAR(255) COLLATE NOCASE,
  URLStr VARCHAR(100) COLLATE NOCASE,
  TelNum INTEGER,
  SndNum INTEGER,
  SndErr INTEGER,
  SndCov INTEGER,
  MsgState VARCHAR(10) COLLATE NOCASE,
  BgnDate DATETIME,
  EndDate DATETIME,
  BgnTime SMALLINT,
  EndTime SMALLINT,
  PutDate DATETIME,
  LastQuery DATETIME,
  addnww VARCHAR(50) COLLATE NOCASE,
  AutoId INTEGER PRIMARY KEY AUTOINCREMENT,
  DelFlag BOOLEAN NOT NULL DEFAULT 0
);
CREATE INDEX message_UD_LastQuery ON message (UD, LastQuery);

-- A type name is unique: two nodes of one name could not be told apart, and deleting one
-- would delete the other's row too.
CREATE TABLE PhraseType (
  PhraseType VARCHAR(50) COLLATE NOCASE NOT NULL UNIQUE
);

-- ID comes last so that the columns keep the order the windows know; it gives the grid's
-- rows a key for editing and deleting one phrase.
CREATE TABLE Phrase (
  PhraseContent TEXT COLLATE NOCASE,
  PhraseType VARCHAR(50) COLLATE NOCASE,
  GroupID INTEGER,
  ID INTEGER PRIMARY KEY AUTOINCREMENT
);
CREATE INDEX Phrase_PhraseType ON Phrase (PhraseType);

-- Deleting a type deletes its phrases, as the question before the delete says; otherwise they
-- would stay in the list of all phrases under a type that no longer exists.
CREATE TRIGGER PhraseType_delete AFTER DELETE ON PhraseType
BEGIN
  DELETE FROM Phrase WHERE PhraseType = old.PhraseType;
END;

-- Named by the import and Excel windows' unused queries; nothing reads or writes them.
CREATE TABLE SMTemplate (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Content TEXT COLLATE NOCASE
);

CREATE TABLE smbox (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Mobile VARCHAR(50) COLLATE NOCASE,
  Content TEXT COLLATE NOCASE
);

COMMIT;
