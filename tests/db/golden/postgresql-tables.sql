-- Settings
CREATE TABLE IF NOT EXISTS "settings" (
  "item" varchar(250) NOT NULL,
  "value" text,
  CONSTRAINT "settings$main" PRIMARY KEY ("item")
);

-- Stories
CREATE TABLE IF NOT EXISTS "stories" (
  "reference" integer GENERATED ALWAYS AS IDENTITY NOT NULL,
  "guid" varchar(36) NOT NULL,
  "sourcereference" integer,
  "created" timestamp(0) without time zone,
  "category" smallint,
  "type" smallint,
  "priority" smallint,
  "hashighlightwords" smallint,
  "flags" smallint,
  "title" varchar(254),
  "titlesoundex" varchar(254),
  "author" varchar(254),
  "hyperlink" text,
  "body" text,
  "bodysoundex" text,
  "bodyshort" text,
  "bodyshortsoundex" text,
  "webtitle" varchar(254),
  "webtitlesoundex" varchar(254),
  "websubtitle" varchar(254),
  "websubtitlesoundex" varchar(254),
  "webbody" text,
  "webbodysoundex" text,
  "webbodyshort" text,
  "webbodyshortsoundex" text,
  "dabbody" text,
  "outcue" varchar(254),
  "cut" varchar(254),
  "originalaudiofile" varchar(254),
  "externalreference" varchar(254),
  "notes" text,
  "notessoundex" text,
  "lastmodified" timestamp(0) without time zone,
  "startdate" timestamp(0) without time zone,
  "enddate" timestamp(0) without time zone,
  "killdate" timestamp(0) without time zone,
  CONSTRAINT "stories$main" PRIMARY KEY ("reference")
);
CREATE INDEX IF NOT EXISTS "stories$externalreference" ON "stories" ("externalreference");
CREATE INDEX IF NOT EXISTS "stories$guid" ON "stories" ("guid");
CREATE INDEX IF NOT EXISTS "stories$created" ON "stories" ("created");
CREATE INDEX IF NOT EXISTS "stories$lastmodified" ON "stories" ("lastmodified");
CREATE INDEX IF NOT EXISTS "stories$categorystories" ON "stories" ("category");
CREATE INDEX IF NOT EXISTS "stories$prioritystories" ON "stories" ("priority");
CREATE INDEX IF NOT EXISTS "stories$storylistdisplay" ON "stories" ("created" ASC, "reference" ASC, "category" ASC) INCLUDE ("priority", "hashighlightwords", "flags", "title", "lastmodified");
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX IF NOT EXISTS "stories$title_trgm" ON "stories" USING gin ("title" gin_trgm_ops);
CREATE INDEX IF NOT EXISTS "stories$body_trgm" ON "stories" USING gin ("body" gin_trgm_ops);
CREATE INDEX IF NOT EXISTS "stories$titlesoundex_trgm" ON "stories" USING gin ("titlesoundex" gin_trgm_ops);

-- StoryDestinations
CREATE TABLE IF NOT EXISTS "storydestinations" (
  "storyreference" integer NOT NULL,
  "destinationitemnumber" smallint NOT NULL,
  "datesent" timestamp(0) without time zone,
  "confirmationkey" varchar(64),
  "status" integer NOT NULL,
  CONSTRAINT "storydestinations$main" PRIMARY KEY ("storyreference", "destinationitemnumber")
);
CREATE INDEX IF NOT EXISTS "storydestinations$confirmkey" ON "storydestinations" ("confirmationkey", "status");

-- EditHistory
CREATE TABLE IF NOT EXISTS "edithistory" (
  "reference" integer GENERATED ALWAYS AS IDENTITY NOT NULL,
  "itemtype" integer NOT NULL,
  "itemreference" integer NOT NULL,
  "actiondate" timestamp(0) without time zone,
  "loginname" varchar(254),
  "computername" varchar(254),
  "notes" text
);
CREATE INDEX IF NOT EXISTS "edithistory$main" ON "edithistory" ("reference");
CREATE INDEX IF NOT EXISTS "edithistory$reftype" ON "edithistory" ("itemtype", "itemreference");

-- upgrade
ALTER TABLE "audio" ADD COLUMN IF NOT EXISTS "title" varchar(254);
ALTER TABLE "audio" ADD COLUMN IF NOT EXISTS "status" integer NOT NULL DEFAULT 0;
ALTER TABLE "audio" ADD CONSTRAINT "audio$main" PRIMARY KEY ("reference");
