-- Settings
CREATE TABLE IF NOT EXISTS "Settings" (
  "Item" VARCHAR(250) NOT NULL CHECK (length("Item") <= 250),
  "Value" TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS "Settings$Main" ON "Settings" ("Item");

-- Stories
CREATE TABLE IF NOT EXISTS "Stories" (
  "Reference" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  "GUID" VARCHAR(36) NOT NULL CHECK (length("GUID") <= 36),
  "SourceReference" INTEGER,
  "Created" DATETEXT,
  "Category" SMALLINT,
  "Type" SMALLINT,
  "Priority" SMALLINT,
  "HasHighlightWords" SMALLINT,
  "Flags" SMALLINT,
  "Title" VARCHAR(254) CHECK (length("Title") <= 254),
  "TitleSoundEx" VARCHAR(254) CHECK (length("TitleSoundEx") <= 254),
  "Author" VARCHAR(254) CHECK (length("Author") <= 254),
  "Hyperlink" TEXT,
  "Body" TEXT,
  "BodySoundEx" TEXT,
  "BodyShort" TEXT,
  "BodyShortSoundEx" TEXT,
  "WebTitle" VARCHAR(254) CHECK (length("WebTitle") <= 254),
  "WebTitleSoundEx" VARCHAR(254) CHECK (length("WebTitleSoundEx") <= 254),
  "WebSubTitle" VARCHAR(254) CHECK (length("WebSubTitle") <= 254),
  "WebSubTitleSoundEx" VARCHAR(254) CHECK (length("WebSubTitleSoundEx") <= 254),
  "WebBody" TEXT,
  "WebBodySoundEx" TEXT,
  "WebBodyShort" TEXT,
  "WebBodyShortSoundEx" TEXT,
  "DABBody" TEXT,
  "OutCue" VARCHAR(254) CHECK (length("OutCue") <= 254),
  "Cut" VARCHAR(254) CHECK (length("Cut") <= 254),
  "OriginalAudioFile" VARCHAR(254) CHECK (length("OriginalAudioFile") <= 254),
  "ExternalReference" VARCHAR(254) CHECK (length("ExternalReference") <= 254),
  "Notes" TEXT,
  "NotesSoundEx" TEXT,
  "LastModified" DATETEXT,
  "StartDate" DATETEXT,
  "EndDate" DATETEXT,
  "KillDate" DATETEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS "Stories$Main" ON "Stories" ("Reference");
CREATE INDEX IF NOT EXISTS "Stories$ExternalReference" ON "Stories" ("ExternalReference");
CREATE INDEX IF NOT EXISTS "Stories$GUID" ON "Stories" ("GUID");
CREATE INDEX IF NOT EXISTS "Stories$Created" ON "Stories" ("Created");
CREATE INDEX IF NOT EXISTS "Stories$LastModified" ON "Stories" ("LastModified");
CREATE INDEX IF NOT EXISTS "Stories$CategoryStories" ON "Stories" ("Category");
CREATE INDEX IF NOT EXISTS "Stories$PriorityStories" ON "Stories" ("Priority");
CREATE INDEX IF NOT EXISTS "Stories$StoryListDisplay" ON "Stories" ("Created" ASC, "Reference" ASC, "Category" ASC, "Priority", "HasHighlightWords", "Flags", "Title", "LastModified");

-- StoryDestinations
CREATE TABLE IF NOT EXISTS "StoryDestinations" (
  "StoryReference" INTEGER NOT NULL,
  "DestinationItemNumber" SMALLINT NOT NULL,
  "DateSent" DATETEXT,
  "ConfirmationKey" VARCHAR(64) CHECK (length("ConfirmationKey") <= 64),
  "Status" INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS "StoryDestinations$Main" ON "StoryDestinations" ("StoryReference", "DestinationItemNumber");
CREATE INDEX IF NOT EXISTS "StoryDestinations$ConfirmKey" ON "StoryDestinations" ("ConfirmationKey", "Status");

-- EditHistory
CREATE TABLE IF NOT EXISTS "EditHistory" (
  "Reference" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  "ItemType" INTEGER NOT NULL,
  "ItemReference" INTEGER NOT NULL,
  "ActionDate" DATETEXT,
  "LoginName" VARCHAR(254) CHECK (length("LoginName") <= 254),
  "ComputerName" VARCHAR(254) CHECK (length("ComputerName") <= 254),
  "Notes" TEXT
);
CREATE INDEX IF NOT EXISTS "EditHistory$Main" ON "EditHistory" ("Reference");
CREATE INDEX IF NOT EXISTS "EditHistory$RefType" ON "EditHistory" ("ItemType", "ItemReference");

-- upgrade
ALTER TABLE "Audio" ADD COLUMN "Title" VARCHAR(254) CHECK (length("Title") <= 254);
ALTER TABLE "Audio" ADD COLUMN "Status" INTEGER NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX IF NOT EXISTS "Audio$Main" ON "Audio" ("Reference");
